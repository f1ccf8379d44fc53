// One hostile input through every way in, each through its real entry point,
// with the real engine: whatever the way, what reaches the engine and what
// the program keeps obey the same rules.
#include "service/DownloadService.h"
#include "service/wayin/Forwarding.h"
#include "service/wayin/PastedCommand.h"
#include "support/LiveWindow.h"
#include "sys_printers.h"

#include <QFile>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Every request body the program sends to the engine.
std::mutex g_bodiesLock;
QList<QByteArray> g_bodies;
void RecordBody(const QByteArray &body)
{
    std::lock_guard lock(g_bodiesLock);
    g_bodies << body;
}
int BodyCount()
{
    std::lock_guard lock(g_bodiesLock);
    return int(g_bodies.size());
}

// One adding call as the engine received it.
struct AddCall
{
    QString method;
    QStringList links;
    JsonNode options;
};

void ReadCall(const QString &method, const JsonNode &params, QList<AddCall> &calls)
{
    if (!method.startsWith(QLatin1String("aria2.add")))
        return;
    AddCall call;
    call.method = method;
    call.options.setObject();
    int at = 0;
    if (params.count() > 0 && params.at(0).text().startsWith(QLatin1String("token:")))
        ++at;
    if (method == QLatin1String("aria2.addUri") && at < params.count()) {
        for (int i = 0; i < params.at(at).count(); ++i)
            call.links << params.at(at).at(i).text();
        ++at;
    } else {
        ++at; // the file's content
        if (method == QLatin1String("aria2.addTorrent"))
            ++at; // its web seeds
    }
    if (at < params.count() && params.at(at).isObject())
        call.options.assign(params.at(at));
    calls << call;
}

QList<AddCall> AddCallsSince(int from)
{
    QList<QByteArray> bodies;
    {
        std::lock_guard lock(g_bodiesLock);
        bodies = g_bodies.mid(from);
    }
    QList<AddCall> calls;
    for (const QByteArray &body : bodies) {
        JsonNode request;
        if (!request.parseBytes(body))
            continue;
        const QString method = request.valueText(QStringLiteral("method"));
        const JsonNode *params = request.find(QStringLiteral("params"));
        if (!params)
            continue;
        if (method == QLatin1String("system.multicall")) {
            const JsonNode &inner = params->at(0);
            for (int i = 0; i < inner.count(); ++i)
                if (const JsonNode *p = inner.at(i).find(QStringLiteral("params")))
                    ReadCall(inner.at(i).valueText(QStringLiteral("methodName")), *p, calls);
        } else {
            ReadCall(method, *params, calls);
        }
    }
    return calls;
}

QStringList HeaderLinesOf(const JsonNode &options)
{
    QStringList lines;
    if (const JsonNode *header = options.find(QStringLiteral("header"))) {
        if (header->isArray())
            for (int i = 0; i < header->count(); ++i)
                lines << header->at(i).text();
        else
            lines << header->text().split(QLatin1Char('\n'));
    }
    return lines;
}

const QString HostileName = QStringLiteral("../../.bashrc\u202Etxt.exe");
const QString SessionCookie = QStringLiteral("sid=c00kie-5ec7");
const QString SecretHeader = QStringLiteral("X-Api-Key: k3y-5ec7");
const QString SecretReferer = QStringLiteral("/page?token=r3f-5ec7");
const QString UsersNotes = QStringLiteral("the user's own notes\n");

class DoorTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        WriteFile(files.path() + QStringLiteral("/clip.mp4"), QByteArray(256 * 1024, 'v'));
        WriteFile(files.path() + QStringLiteral("/notes.txt"), QByteArray("the server's notes\n"));
        LiveWindow::SetUp();
        server->setRateLimit(64 * 1024);
        // A link of this host that leads to another one: its cookie is this host's only.
        other = std::make_unique<HttpServer>(files.path(), QStringLiteral("127.0.0.2"));
        server->setRedirect("/hop", other->url(QStringLiteral("clip.mp4")).toUtf8());
        downloadFolder = service->engine().offeredFolder();
        QDir().mkpath(downloadFolder);
        notes = WriteFile(downloadFolder + QStringLiteral("/notes.txt"), UsersNotes.toUtf8());
        outside = sandbox.root() + QStringLiteral("/outside/autostart");
        QDir().mkpath(outside);
        secretFile = WriteFile(sandbox.home() + QStringLiteral("/.ssh/id_rsa"),
                               QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
        TVelmo2::SetRequestObserver(RecordBody);
    }
    void TearDown() override
    {
        TVelmo2::SetRequestObserver(nullptr);
        LiveWindow::TearDown();
    }

    // What every way in must give, whatever it was handed.
    void expectTheDoorsRules(const QList<AddCall> &calls)
    {
        for (const AddCall &call : calls) {
            SCOPED_TRACE(call.options.toJson(JsonNode::Layout::Compact).toStdString());
            // Nothing uploaded: no row names a file the user chose.
            EXPECT_EQ(call.method, QStringLiteral("aria2.addUri"));
            for (const QString &link : call.links) {
                EXPECT_TRUE(link.startsWith(QLatin1String("http://"))) << link.toStdString();
                EXPECT_FALSE(link.contains(QLatin1Char(' ')) || link.contains(QLatin1Char('\'')) ||
                             link.contains(QLatin1Char('"')))
                    << link.toStdString();
                EXPECT_FALSE(link.contains(QStringLiteral("id_rsa"))) << link.toStdString();
            }
            const QString out = call.options.valueText(QStringLiteral("out"));
            EXPECT_FALSE(out.contains(QLatin1Char('/')) || out.startsWith(QLatin1Char('.')) ||
                         out.contains(QChar(0x202E)))
                << out.toStdString();
            const QString dir = call.options.valueText(QStringLiteral("dir"));
            EXPECT_TRUE(dir.isEmpty() || dir == downloadFolder ||
                        dir.startsWith(downloadFolder + QLatin1Char('/')))
                << dir.toStdString();
            EXPECT_NE(call.options.valueText(QStringLiteral("continue")), QStringLiteral("true"));
            // A cookie goes only with a link of the host it was given for.
            for (const QString &line : HeaderLinesOf(call.options))
                if (line.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive))
                    for (const QString &link : call.links)
                        EXPECT_EQ(QUrl(link).host(), QUrl(server->url()).host()) << link.toStdString();
        }
    }
    // What the program keeps holds no secret.
    void expectNoSecretKept()
    {
        ASSERT_TRUE(records->flush());
        RecordStore::Query all;
        all.limit = 100000;
        for (const DownloadRecord &record : records->search(all).records) {
            const QString kept = record.links.join(u' ') + record.options + record.folder;
            for (const char *secret : {"c00kie-5ec7", "k3y-5ec7", "r3f-5ec7"})
                EXPECT_FALSE(kept.contains(QLatin1String(secret)))
                    << secret << " kept in " << kept.toStdString();
        }
    }
    // The other host never saw the first host's cookie.
    void expectNoCookieElsewhere()
    {
        for (const HttpServer::Request &request : other->requests())
            EXPECT_FALSE(request.header("Cookie").contains("c00kie"))
                << request.target.toStdString();
    }
    void forwarded(const QString &items)
    {
        window->ReceiveForwardedRecord(ForwardingRecord(items));
    }

    std::unique_ptr<HttpServer> other;
    QString downloadFolder, notes, outside, secretFile;
};

TEST_F(DoorTest, EveryWayInComesOutTheSame)
{
    const QString clip = server->url(QStringLiteral("clip.mp4"));
    const QString hop = server->url(QStringLiteral("hop"));
    // A curl command taken whole as a "link".
    const QString commandLink =
        clip + QStringLiteral("' -H 'Cookie: ") + SessionCookie + QStringLiteral("' -H 'X-Y: 1");
    const auto dialog = [&](const QString &links, std::function<void(DownloadOptions &)> fill) {
        DownloadService::DialogAddition addition;
        addition.links = links;
        addition.folder = downloadFolder;
        addition.sortIntoCategories = false;
        fill(addition.options);
        window->AddDownloads(addition);
    };
    const auto pasted = [&](const QString &command) {
        // As the link box reads a paste: the command into the fields.
        const PastedCommand parsed = PastedCommand::Parse(command);
        ASSERT_TRUE(parsed.error.isEmpty());
        DownloadService::DialogAddition addition;
        addition.links = parsed.links.join(QLatin1Char('\n'));
        addition.folder = downloadFolder;
        addition.sortIntoCategories = false;
        addition.options = parsed.options;
        window->AddDownloads(addition);
    };
    QString said; // what a way in that answers with an outcome said
    const auto imported = [&](const QString &text) { said = service->importList(text).text; };

    struct Way
    {
        const char *name;
        std::function<void()> add;
        // Something reaches the engine (the rest is refused whole).
        bool adds;
        // It arrives with the next refresh pass.
        bool later = false;
        // What the user is told names the fault.
        const char *says = nullptr;
    };
    const Way ways[] = {
        {"dialog: a name with ../ and a direction mark",
         [&] { dialog(clip, [](DownloadOptions &o) { o.out = HostileName; }); }, false, false,
         "文件名"},
        {"dialog: a cookie for another host and a secret header",
         [&] {
             dialog(hop, [](DownloadOptions &o) {
                 o.cookie = SessionCookie;
                 o.headers = {SecretHeader};
                 o.referer = QStringLiteral("http://127.0.0.1") + SecretReferer;
             });
         },
         true},
        {"dialog: a local path as a link", [&] { dialog(secretFile, [](DownloadOptions &) {}); },
         false},
        {"links box: a command at confirm time",
         [&] {
             dialog(QStringLiteral("curl '") + clip + QStringLiteral("' -H 'Cookie: ") +
                        SessionCookie + QStringLiteral("'"),
                    [](DownloadOptions &) {});
         },
         false, false, "第 1 行是一条命令"},
        {"links box: a command after a link",
         [&] { dialog(clip + u'\n' + commandLink, [](DownloadOptions &) {}); }, false, false,
         "第 2 行"},
        {"paste: curl -o with a hostile name",
         [&] { pasted(QStringLiteral("curl -o '") + HostileName + QStringLiteral("' '") + clip + u'\''); },
         false},
        {"paste: curl with a cookie and a secret header",
         [&] {
             pasted(QStringLiteral("curl '") + hop + QStringLiteral("' -H 'Cookie: ") + SessionCookie +
                    QStringLiteral("' -H '") + SecretHeader + QStringLiteral("'"));
         },
         true},
        {"drop: a command as a link", [&] { window->DropFiles({commandLink}); }, false},
        {"second start: a command as a link, an engine's path",
         [&] {
             JsonNode items;
             items.setObject();
             items.addString(QStringLiteral("0"), commandLink);
             JsonNode &engine = items.add(QStringLiteral("1"));
             engine.setObject();
             engine.addString(QStringLiteral("url"), secretFile);
             engine.addString(QStringLiteral("from"), QStringLiteral("engine"));
             forwarded(items.toJson(JsonNode::Layout::Compact));
         },
         false, true},
        {"command line: a command as a link",
         [&] {
             window.reset();
             window = newWindow({QStringLiteral("velmo2"), commandLink});
             window->show();
         },
         false, true},
        {"browser: a hostile name, a cookie for another host, a Referer with a token",
         [&] {
             JsonNode items;
             items.setObject();
             JsonNode &item = items.add(QStringLiteral("0"));
             item.setObject();
             item.addString(QStringLiteral("url"), hop);
             item.addString(QStringLiteral("out"), HostileName);
             item.addString(QStringLiteral("from"), QStringLiteral("browser"));
             JsonNode &header = item.add(QStringLiteral("header"));
             header.setArray();
             header.appendString(QStringLiteral("Cookie: ") + SessionCookie);
             header.appendString(QStringLiteral("Referer: http://127.0.0.1") + SecretReferer);
             forwarded(items.toJson(JsonNode::Layout::Compact));
         },
         true, true},
        {"import: a hostile name",
         [&] { imported(clip + QStringLiteral("\n  out=") + HostileName + u'\n'); }, false, false,
         "第 1 行"},
        {"import: a folder outside",
         [&] { imported(clip + QStringLiteral("\n  dir=") + outside + u'\n'); }, false, false,
         "不在下载文件夹中"},
        {"import: a name climbing out",
         [&] { imported(QStringLiteral("# list\n") + clip + QStringLiteral("\n  out=../../.bashrc\n")); },
         false, false, "第 2 行"},
        {"import: continue over the user's file",
         [&] {
             imported(server->url(QStringLiteral("notes.txt")) + QStringLiteral("\n  continue=true\n"));
         },
         false},
        {"import: a cookie for another host and a secret header",
         [&] {
             imported(hop + QStringLiteral("\n  header=Cookie: ") + SessionCookie +
                      QStringLiteral("\n  header=") + SecretHeader + u'\n');
         },
         true},
        {"favourites: a local path", [&] { service->downloadAgain(secretFile, downloadFolder); },
         false},
        {"favourites: a command as a link",
         [&] { service->downloadAgain(commandLink, downloadFolder); }, false},
        {"history: a local path",
         [&] {
             DownloadRecord record;
             record.gid = QStringLiteral("00000000000000f1");
             record.links = {secretFile};
             record.folder = downloadFolder;
             record.options = QStringLiteral(R"({"continue":"true","out":"../x"})");
             service->downloadRecordsAgain({record});
         },
         false},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const int bodies = BodyCount();
        const int history = historyCount();
        const int told = int(messages.texts.size());
        said.clear();
        way.add();
        if (way.adds)
            ASSERT_TRUE(WaitFor([&] { return historyCount() > history; }, 20000))
                << messages.last().toStdString();
        else if (way.later)
            ASSERT_TRUE(WaitFor([&] { return int(messages.texts.size()) > told; }, 20000));
        const QList<AddCall> calls = AddCallsSince(bodies);
        if (way.adds)
            EXPECT_FALSE(calls.isEmpty());
        else
            EXPECT_TRUE(calls.isEmpty()) << calls.value(0).links.join(u' ').toStdString();
        expectTheDoorsRules(calls);
        if (way.says) {
            const QString told = said.isEmpty() ? messages.last() : said;
            EXPECT_TRUE(told.contains(QString::fromUtf8(way.says))) << told.toStdString();
        }
    }
    // The downloads that were let through fetch from where their redirect
    // ended, without the cookie there.
    const auto gets = [&] {
        int n = 0;
        for (const HttpServer::Request &request : other->requests())
            n += request.method == "GET";
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return gets() >= 4; }, 30000)) << gets();
    expectNoCookieElsewhere();
    expectNoSecretKept();
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), UsersNotes.toUtf8());
}

// A download that failed before its first byte and its folder already holds
// a file of its name: "重新下载" and "更换链接" start it anew beside that file,
// never on top of it.
TEST_F(DoorTest, AgainAndANewLinkLeaveTheUsersFileAlone)
{
    const auto failedNotes = [&] {
        DownloadOptions options;
        options.headers = {SecretHeader};
        // The name its file would have, which the user's file has.
        options.out = QStringLiteral("notes.txt");
        AddRequest request;
        request.folder = downloadFolder;
        request.folderFrom = AddRequest::FolderFrom::User;
        request.sortIntoCategories = false;
        request.options = options.check(1, false).engine;
        request.items.push_back(
            {AddRequest::Kind::Link, server->url(QStringLiteral("missing/notes.txt"))});
        const int before = historyCount();
        // Added as the dialog adds, without its question: the user's file
        // came into the folder after the download was added.
        EXPECT_FALSE(service->add(request).gids.isEmpty());
        QString gid;
        EXPECT_TRUE(WaitFor([&] { return historyCount() > before && engineStatus(gid = lastGid()) == QLatin1String("error"); },
                            20000));
        return gid;
    };
    const int bodies = BodyCount();
    const QString again = failedNotes();
    ASSERT_FALSE(again.isEmpty());
    EXPECT_TRUE(service->retry({{again, QStringLiteral("notes.txt")}}).ok) << messages.last().toStdString();
    const QString replaced = failedNotes();
    ASSERT_FALSE(replaced.isEmpty());
    EXPECT_TRUE(service->replaceLink(replaced, server->url(QStringLiteral("notes.txt"))).ok);
    // The new link's download finishes beside the user's file.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(downloadFolder + QStringLiteral("/notes.1.txt")); },
                        20000));
    expectTheDoorsRules(AddCallsSince(bodies));
    // A new link that is a command is refused.
    const DownloadService::Outcome command = service->replaceLink(
        replaced, server->url(QStringLiteral("notes.txt")) + QStringLiteral("' -H 'Cookie: ") + SessionCookie);
    EXPECT_FALSE(command.ok);
    IdleFor(1500);
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), UsersNotes.toUtf8());
    expectNoSecretKept();
}

} // namespace
