/*
 * Moves download options between records and text. OptionsWithoutSecrets strips secrets before
 * options are stored or exported. ExportInputFile and ExportLinks write records out, and
 * ReadDownloadList parses text back into downloads, accepting only names in ImportableOptions. The
 * format is one line of tab-separated links per download, followed by option lines of name=value
 * indented with whitespace. ExportInputFile writes only importable names, so ReadDownloadList does
 * not refuse its options.
 */
#include "service/records/RecordExport.h"
#include "sys/BrowserItem.h"

#include "sys/Items.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// Options of one download that say where and how it is fetched; nothing
// that runs a program, touches the engine's own settings or reaches files
// outside the download's folder ("continue" would take over a file that
// is there).
const QStringList &ImportableOptions()
{
    static const QStringList names{
        QStringLiteral("dir"),
        QStringLiteral("out"),
        QStringLiteral("split"),
        QStringLiteral("max-connection-per-server"),
        QStringLiteral("min-split-size"),
        QStringLiteral("user-agent"),
        QStringLiteral("referer"),
        QStringLiteral("header"),
        QStringLiteral("http-user"),
        QStringLiteral("ftp-user"),
        QStringLiteral("all-proxy"),
        QStringLiteral("checksum"),
        QStringLiteral("max-download-limit"),
        QStringLiteral("max-upload-limit"),
        QStringLiteral("seed-ratio"),
        QStringLiteral("seed-time"),
        QStringLiteral("select-file"),
        QStringLiteral("pause"),
        QStringLiteral("pause-metadata"),
        QStringLiteral("bt-tracker"),
    };
    return names;
}

bool IsSecretName(const QString &name)
{
    // passwd and secret match anywhere in the name, as in http-passwd or rpc-secret. load-cookies
    // and private-key match only exactly.
    return name.contains(QLatin1String("passwd")) || name.contains(QLatin1String("secret")) ||
           name == QLatin1String("load-cookies") || name == QLatin1String("private-key");
}

// A Referer as kept: its origin and path, no query, fragment or user part.
QString WithoutQuery(const QString &link)
{
    QUrl url(link);
    // A link without a host, such as a bare path, gives an empty string, which callers take as
    // nothing to keep.
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url.toString(QUrl::FullyEncoded);
}

// The lines of a "header" option: an array, or lines joined by line breaks.
QStringList HeaderLinesOf(const JsonNode &option)
{
    QStringList lines;
    const auto take = [&lines](const QString &text) {
        // Each value is split at line breaks, each line is trimmed, and blank ones are dropped.
        // "A: 1\n\n B: 2 " gives two lines.
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
    };
    if (option.isArray())
        for (int i = 0; i < option.count(); ++i)
            take(option.at(i).text());
    else
        take(option.text());
    return lines;
}

void AppendOption(QString &out, const QString &name, const QString &value)
{
    // The two-space indent is what ReadDownloadList reads as an option of the link line above.
    out += QStringLiteral("  ") + name + QLatin1Char('=') + value + QLatin1Char('\n');
}

} // namespace

JsonNode OptionsWithoutSecrets(const JsonNode &options)
{
    // Kept as an allow-list: a header may carry any token (X-Api-Key,
    // Private-Token, …), a proxy address its login.
    JsonNode kept;
    kept.setObject();
    for (int i = 0; i < options.count(); ++i) {
        const JsonNode &option = options.at(i);
        const QString name = option.name();
        if (IsSecretName(name))
            continue;
        if (name == QLatin1String("header")) {
            QStringList lines;
            for (const QString &line : HeaderLinesOf(option)) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                // A line without a colon, or starting with one, has no header name and is dropped.
                if (colon <= 0)
                    continue;
                const QString header = line.left(colon).trimmed();
                const QString value = line.mid(colon + 1).trimmed();
                // Only User-Agent and Referer survive, with their names rewritten in that
                // spelling: "user-agent: x" becomes "User-Agent: x". Every other header, such as
                // Authorization, is dropped.
                if (header.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
                    lines << QStringLiteral("User-Agent: ") + value;
                else if (header.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0 &&
                         !WithoutQuery(value).isEmpty())
                    lines << QStringLiteral("Referer: ") + WithoutQuery(value);
            }
            // No header entry is written when no line survived.
            if (!lines.isEmpty()) {
                JsonNode &array = kept.add(name);
                array.setArray();
                for (const QString &line : lines)
                    array.appendString(line);
            }
            continue;
        }
        if (name == QLatin1String("referer")) {
            const QString value =
                option.text() == QLatin1String("*") ? option.text() : WithoutQuery(option.text());
            if (!value.isEmpty())
                kept.addString(name, value);
            continue;
        }
        if (name == QLatin1String("all-proxy")) {
            const QString text = option.text();
            const bool schemed = text.contains(QStringLiteral("://"));
            QUrl url(schemed ? text : QStringLiteral("http://") + text);
            if (!url.isValid() || url.host().isEmpty())
                continue;
            url.setUserInfo(QString());
            QString bare = url.toString(QUrl::FullyEncoded);
            if (!schemed)
                bare.remove(0, 7); // "http://"
            kept.addString(name, bare);
            continue;
        }
        // Every other option passes unchanged; only names matched by IsSecretName are left out.
        kept.addCopy(option);
    }
    return kept;
}

bool IsImportableOption(const QString &name)
{
    return ImportableOptions().contains(name);
}

QString ExportInputFile(const std::vector<DownloadRecord> &records)
{
    QString out;
    for (const DownloadRecord &record : records) {
        QStringList links;
        // Only addable links without control characters are written. A record left with none is
        // skipped entirely, options included.
        for (const QString &link : record.links)
            if (IsAddableLink(link) && HasNoControlCharacters(link))
                links << link;
        if (links.isEmpty())
            continue;
        // Tabs separate the links of one download, as ReadDownloadList splits them.
        out += links.join(QLatin1Char('\t')) + QLatin1Char('\n');
        if (!record.folder.isEmpty() && HasNoControlCharacters(record.folder))
            AppendOption(out, QStringLiteral("dir"), record.folder);
        JsonNode kept;
        kept.parse(record.options);
        // A record written by an older version may hold what is no longer kept.
        const JsonNode options = OptionsWithoutSecrets(kept);
        for (int i = 0; i < options.count(); ++i) {
            const JsonNode &option = options.at(i);
            // dir is skipped because record.folder already gave it. Names outside the import list
            // are not written.
            if (option.name() == QLatin1String("dir") || !IsImportableOption(option.name()))
                continue;
            if (option.isArray()) {
                // An array option, such as header, gives one option line per element.
                for (int v = 0; v < option.count(); ++v)
                    if (HasNoControlCharacters(option.at(v).text()))
                        AppendOption(out, option.name(), option.at(v).text());
            } else if (HasNoControlCharacters(option.text())) {
                AppendOption(out, option.name(), option.text());
            }
        }
    }
    return out;
}

QString ExportLinks(const std::vector<DownloadRecord> &records)
{
    QString out;
    for (const DownloadRecord &record : records) {
        // One line per record, with only its first link.
        const QString link = record.links.value(0);
        if (IsAddableLink(link) && HasNoControlCharacters(link))
            out += link + QLatin1Char('\n');
    }
    return out;
}

ImportedList ReadDownloadList(const QString &text)
{
    ImportedList list;
    // Any bad line rejects the whole file: the downloads gathered so far are cleared, and the
    // error names the line, counted from 1.
    const auto refuse = [&list](int line, const QString &why) {
        list.downloads.clear();
        list.error = QCoreApplication::translate("RecordExport", "第 %1 行：%2").arg(line).arg(why);
        return list;
    };
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = lines[i];
        // Lines ending in CRLF are read the same as LF lines.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Tabs are removed before the check because they separate links.
        if (!HasNoControlCharacters(line.trimmed().remove(QLatin1Char('\t'))))
            return refuse(number, QCoreApplication::translate("RecordExport", "含有控制字符"));
        // Leading whitespace marks an option of the download above.
        if (line.front().isSpace()) {
            // An option of the download above.
            if (list.downloads.empty())
                return refuse(number, QCoreApplication::translate("RecordExport", "选项前面没有链接"));
            const QString option = line.trimmed();
            const int equals = option.indexOf(QLatin1Char('='));
            // equals <= 0 covers both a missing = and an empty name.
            if (equals <= 0)
                return refuse(number, QCoreApplication::translate("RecordExport", "不是“名称=值”形式的选项"));
            const QString name = option.left(equals).trimmed();
            // The value is not trimmed, so spaces after = are kept.
            const QString value = option.mid(equals + 1);
            if (!IsImportableOption(name))
                return refuse(number, QCoreApplication::translate("RecordExport", "不支持的选项“%1”").arg(name));
            JsonNode &options = list.downloads.back().options;
            // header may repeat and gathers into an array. Any other option may appear only once
            // per download.
            if (name == QLatin1String("header")) {
                JsonNode &headers = options.child(name);
                if (!headers.isArray())
                    headers.setArray();
                headers.appendString(value);
            } else if (options.find(name)) {
                return refuse(number, QCoreApplication::translate("RecordExport", "选项“%1”重复").arg(name));
            } else {
                options.addString(name, value);
            }
            continue;
        }
        ImportedDownload download;
        download.line = number;
        download.options.setObject();
        // Empty parts between repeated tabs are skipped; every other part must be an addable link,
        // or the file is refused.
        for (const QString &part : line.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
            const QString link = part.trimmed();
            if (!IsAddableLink(link))
                return refuse(number, QCoreApplication::translate("RecordExport", "“%1”不是可以下载的链接").arg(link.left(200)));
            download.links << link;
        }
        list.downloads.push_back(std::move(download));
    }
    // A file with only blank or comment lines ends here with an error but no line number.
    if (list.downloads.empty())
        list.error = QCoreApplication::translate("RecordExport", "文件中没有可以下载的链接");
    return list;
}
