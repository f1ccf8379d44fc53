/*
 * Reads a pasted curl or aria2c command line into links and DownloadOptions. Parse has Split break
 * the text into words, using cmd.exe rules when a caret stands before a quote or a line break and
 * bash rules otherwise. It then picks the tool from the first word's file name and lets parseCurl
 * or parseAria2 fill the links, the options, refused (options not taken over) and otherWords.
 * Parse sets error for an unclosed quote, an unknown tool, a link with control characters, or no
 * link at all; refusedMessage turns refused and otherWords into text for the user.
 */
#include "service/wayin/PastedCommand.h"

#include "sys/BrowserItem.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Translations are looked up under the context "PastedCommand", like the class's own strings.
QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("PastedCommand", text, disambiguation, n);
}

QString toolOf(const QString &word)
{
    // Only the file name counts, lower-cased and without ".exe": "/usr/bin/Curl.exe" gives "curl".
    QString name = QFileInfo(word).fileName().toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

// cmd.exe's quoting, as browsers write it: "^" takes the next character as it
// is, "^" at a line's end continues the line; then the C runtime's rules:
// "…" groups, \" is a quote.
bool splitCmd(const QString &text, QStringList &words)
{
    // The first pass handles carets only. "^&" becomes "&", a caret before LF or CRLF removes
    // both, and a lone caret at the very end is dropped. A caret followed by a quote becomes a
    // plain quote, which the second pass then reads as a grouping mark.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('^')) {
            plain += c;
            continue;
        }
        if (i + 1 >= text.size())
            break;
        if (text[i + 1] == QLatin1Char('\r') && i + 2 < text.size() &&
            text[i + 2] == QLatin1Char('\n')) {
            i += 2;
            continue;
        }
        if (text[i + 1] == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        plain += text[++i];
    }
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain[i];
        // A backslash and quote together give a literal quote, inside quotes or out; a backslash
        // before anything else is kept as written.
        if (c == QLatin1Char('\\') && i + 1 < plain.size() && plain[i + 1] == QLatin1Char('"')) {
            word += QLatin1Char('"');
            ++i;
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            // Inside quotes, two quotes in a row give one literal quote and the group goes on.
            // Because inWord is set here, a bare pair of quotes yields an empty word rather than
            // nothing.
            if (quoted && i + 1 < plain.size() && plain[i + 1] == QLatin1Char('"')) {
                word += QLatin1Char('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if (!quoted && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote fails the whole split, and Parse reports it.
    if (quoted)
        return false;
    if (inWord)
        words << word;
    return true;
}

// bash's $'…': the escapes of C.
qsizetype readAnsiC(const QString &text, qsizetype i, QString &word)
{
    // Starts just after $' and returns the index of the closing quote, or -1 when there is none. A
    // backslash as the last character is kept literally.
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\''))
            return i;
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            word += c;
            continue;
        }
        const QChar e = text[++i];
        switch (e.unicode()) {
        case 'n':
            word += QLatin1Char('\n');
            break;
        case 't':
            word += QLatin1Char('\t');
            break;
        case 'r':
            word += QLatin1Char('\r');
            break;
        case 'x':
        case 'u':
        case 'U': {
            const int max = e == QLatin1Char('x') ? 2 : e == QLatin1Char('u') ? 4 : 8;
            qsizetype n = 0;
            while (n < max && i + 1 + n < text.size() && isxdigit(text[i + 1 + n].toLatin1()))
                ++n;
            if (n == 0) {
                word += QLatin1Char('\\');
                word += e;
                break;
            }
            const uint code = text.mid(i + 1, n).toUInt(nullptr, 16);
            const char32_t ch = char32_t(code);
            word += QString::fromUcs4(&ch, 1);
            // Moves onto the last digit; the loop's ++i then steps past it.
            i += n;
            break;
        }
        default:
            word += e;
            break;
        }
    }
    return -1;
}

bool splitBash(const QString &text, QStringList &words)
{
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Outside quotes, a backslash takes the next character literally, a backslash before LF or
        // CRLF joins the lines, and a backslash at the very end is dropped.
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= text.size())
                break;
            const QChar next = text[++i];
            if (next == QLatin1Char('\n'))
                continue; // a continued line
            if (next == QLatin1Char('\r') && i + 1 < text.size() &&
                text[i + 1] == QLatin1Char('\n')) {
                ++i;
                continue;
            }
            word += next;
            inWord = true;
        } else if (c == QLatin1Char('$') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\'')) {
            // readAnsiC returns the closing quote's index, which the loop's ++i then skips; -1
            // means it never closed.
            i = readAnsiC(text, i + 2, word);
            if (i < 0)
                return false;
            inWord = true;
        } else if (c == QLatin1Char('\'')) {
            // Single quotes take everything up to the next quote literally, with no escapes at
            // all.
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return false;
            word += text.mid(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            for (; j < text.size() && text[j] != QLatin1Char('"'); ++j) {
                if (text[j] == QLatin1Char('\\') && j + 1 < text.size() &&
                    QStringLiteral("\"\\$`\n").contains(text[j + 1])) {
                    if (text[j + 1] != QLatin1Char('\n'))
                        word += text[j + 1];
                    ++j;
                } else {
                    word += text[j];
                }
            }
            if (j >= text.size())
                return false;
            i = j;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return true;
}

// Sorts one "Name: value" header into the fields it belongs to.
void takeHeader(const QString &line, DownloadOptions &options)
{
    // The line is split at the first colon; without one, the whole line is the name and the value
    // is empty. Cookie lines add to the cookie with "; " between them, so "a=1" then "b=2" give
    // "a=1; b=2". A later User-Agent or Referer replaces an earlier one, and any other line goes
    // to headers whole.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString name = line.left(colon).trimmed();
    const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    if (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
        options.cookie =
            options.cookie.isEmpty() ? value : options.cookie + QStringLiteral("; ") + value;
    else if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
        options.userAgent = value;
    else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
        options.referer = value;
    else
        options.headers << line.trimmed();
}

void takeLogin(const QString &value, DownloadOptions &options)
{
    // Only the first colon splits: "me:pa:ss" gives user "me" and password "pa:ss". Without a
    // colon, the password is cleared.
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    options.user = colon < 0 ? value : value.left(colon);
    options.password = colon < 0 ? QString() : value.mid(colon + 1);
}

// curl's options that take a value: their value is skipped with them.
bool curlTakesValue(const QString &option)
{
    // The list has two uses: it recognises a short option with its value attached, and it skips
    // the value of a refused option so that value is not read as a link.
    static const QStringList withValue{"-d",
                                       "--data",
                                       "--data-raw",
                                       "--data-binary",
                                       "--data-urlencode",
                                       "--data-ascii",
                                       "-F",
                                       "--form",
                                       "--form-string",
                                       "-X",
                                       "--request",
                                       "-x",
                                       "--proxy",
                                       "-U",
                                       "--proxy-user",
                                       "-T",
                                       "--upload-file",
                                       "-w",
                                       "--write-out",
                                       "-K",
                                       "--config",
                                       "-m",
                                       "--max-time",
                                       "--connect-timeout",
                                       "-r",
                                       "--range",
                                       "-E",
                                       "--cert",
                                       "--key",
                                       "--cacert",
                                       "--capath",
                                       "--resolve",
                                       "--connect-to",
                                       "--retry",
                                       "--limit-rate",
                                       "-y",
                                       "-Y",
                                       "-z",
                                       "-D",
                                       "--dump-header",
                                       "-c",
                                       "--cookie-jar",
                                       "--interface",
                                       "--local-port",
                                       "-Q",
                                       "--quote",
                                       "--output-dir",
                                       "--proxy-header",
                                       "-t",
                                       "--telnet-option",
                                       "--max-filesize",
                                       "--json",
                                       "--url-query",
                                       "--variable",
                                       "--expand-url",
                                       "--trace",
                                       "--trace-ascii",
                                       "--stderr",
                                       "-C",
                                       "--continue-at",
                                       "--dns-servers",
                                       "--doh-url",
                                       "--unix-socket",
                                       "--abstract-unix-socket",
                                       "--ciphers",
                                       "--pinnedpubkey",
                                       "--noproxy",
                                       "--oauth2-bearer",
                                       "--proto",
                                       "--proto-redir",
                                       "--socks4",
                                       "--socks4a",
                                       "--socks5",
                                       "--socks5-hostname",
                                       "--preproxy",
                                       "--retry-delay",
                                       "--retry-max-time",
                                       "--max-redirs",
                                       "--aws-sigv4"};
    return withValue.contains(option);
}

// curl's options that change how the output looks, not what is fetched.
bool curlHarmless(const QString &option)
{
    // These are accepted and dropped, whether they come alone or bundled.
    static const QStringList harmless{"--compressed",
                                      "-L",
                                      "--location",
                                      "-s",
                                      "--silent",
                                      "-S",
                                      "--show-error",
                                      "-g",
                                      "--globoff",
                                      "-#",
                                      "--progress-bar",
                                      "-O",
                                      "--remote-name",
                                      "-J",
                                      "--remote-header-name",
                                      "-f",
                                      "--fail",
                                      "-i",
                                      "--include",
                                      "--http1.1",
                                      "--http2",
                                      "-v",
                                      "--verbose"};
    return harmless.contains(option);
}

void parseCurl(const QStringList &words, PastedCommand &command)
{
    DownloadOptions &o = command.options;
    // Word 0 is the tool itself.
    for (qsizetype i = 1; i < words.size(); ++i) {
        QString word = words[i];
        QString value;
        bool hasValue = false;
        // Returns the value attached to the option if there is one, or else consumes the next
        // word, and gives false when none is left. A second call returns the same value without
        // consuming more.
        auto next = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= words.size())
                return false;
            value = words[++i];
            hasValue = true;
            return true;
        };
        // Non-options and a lone "-" become links when IsAddableLink accepts them; otherwise they
        // are only counted.
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            if (IsAddableLink(word))
                command.links << word;
            else
                ++command.otherWords;
            continue;
        }
        // "-sSL" is three options; "-Hvalue" and "-ofile" carry their value.
        if (!word.startsWith(QLatin1String("--")) && word.size() > 2) {
            const QString first = word.left(2);
            if (curlTakesValue(first) || first == QLatin1String("-H") ||
                first == QLatin1String("-b") || first == QLatin1String("-A") ||
                first == QLatin1String("-e") || first == QLatin1String("-o") ||
                first == QLatin1String("-u")) {
                value = word.mid(2);
                hasValue = true;
                word = first;
            } else {
                // A bundle is dropped silently only when every letter is harmless: "-sSL" passes,
                // while "-sk" is refused as a whole.
                bool allHarmless = true;
                for (qsizetype k = 1; k < word.size(); ++k)
                    allHarmless = allHarmless && curlHarmless(QStringLiteral("-") + word[k]);
                if (!allHarmless)
                    command.refused << word;
                continue;
            }
        }
        // A missing value after -H, -A, -e, -o or -u is ignored and not listed as refused.
        if (word == QLatin1String("-H") || word == QLatin1String("--header")) {
            if (next())
                takeHeader(value, o);
        } else if (word == QLatin1String("-b") || word == QLatin1String("--cookie")) {
            // Without "=" curl reads a file of cookies: no file is read here.
            if (next() && value.contains(QLatin1Char('=')))
                o.cookie = o.cookie.isEmpty() ? value : o.cookie + QStringLiteral("; ") + value;
            else
                command.refused << word;
        } else if (word == QLatin1String("-A") || word == QLatin1String("--user-agent")) {
            if (next())
                o.userAgent = value;
        } else if (word == QLatin1String("-e") || word == QLatin1String("--referer")) {
            if (next())
                o.referer = value;
        } else if (word == QLatin1String("-o") || word == QLatin1String("--output")) {
            if (next())
                o.out = value;
        } else if (word == QLatin1String("-u") || word == QLatin1String("--user")) {
            if (next())
                takeLogin(value, o);
        } else if (word == QLatin1String("--url")) {
            // The value of --url is taken as a link, or counted like a bare word.
            if (next())
                IsAddableLink(value) ? void(command.links << value) : void(++command.otherWords);
        } else if ((word == QLatin1String("-X") || word == QLatin1String("--request")) && next() &&
                   value.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
            // A plain GET is what the engine does anyway.
        } else if (curlHarmless(word)) {
        } else {
            // Named without its value: a value may be a password or a token.
            if (curlTakesValue(word))
                next();
            // An -X with a method other than GET arrives here with its value already taken by the
            // condition above, so next() returns at once and only "-X" is listed. An option
            // missing from curlTakesValue is treated as a flag, so the word after it is read on
            // its own.
            command.refused << word;
        }
    }
}

void parseAria2(const QStringList &words, PastedCommand &command)
{
    DownloadOptions &o = command.options;
    // Only these options are taken over. Any other option is refused by its name alone, and a
    // value it had as a separate word is then read as a link or counted.
    static const QStringList withValue{"--header",   "--user-agent", "-U",          "--referer",
                                       "--out",      "-o",           "--http-user", "--http-passwd",
                                       "--ftp-user", "--ftp-passwd"};
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString word = words[i];
        if (!word.startsWith(QLatin1Char('-'))) {
            if (IsAddableLink(word))
                command.links << word;
            else
                ++command.otherWords;
            continue;
        }
        QString name = word, value;
        bool hasValue = false;
        // "--name=value" splits at the first "=", and a short option such as "-ofile" splits after
        // two characters; otherwise the value is the next word.
        if (const qsizetype eq = word.indexOf(QLatin1Char('='));
            word.startsWith(QLatin1String("--")) && eq > 0) {
            name = word.left(eq);
            value = word.mid(eq + 1);
            hasValue = true;
        } else if (!word.startsWith(QLatin1String("--")) && word.size() > 2) {
            name = word.left(2);
            value = word.mid(2);
            hasValue = true;
        }
        if (!withValue.contains(name)) {
            command.refused << name;
            continue;
        }
        if (!hasValue) {
            // An option at the end with no value after it is refused.
            if (i + 1 >= words.size()) {
                command.refused << name;
                continue;
            }
            value = words[++i];
        }
        // The final else covers only --http-passwd and --ftp-passwd. HTTP and FTP logins share
        // user and password, so a later login option replaces an earlier one.
        if (name == QLatin1String("--header"))
            takeHeader(value, o);
        else if (name == QLatin1String("--user-agent") || name == QLatin1String("-U"))
            o.userAgent = value;
        else if (name == QLatin1String("--referer"))
            o.referer = value;
        else if (name == QLatin1String("--out") || name == QLatin1String("-o"))
            o.out = value;
        else if (name == QLatin1String("--http-user") || name == QLatin1String("--ftp-user"))
            o.user = value;
        else
            o.password = value;
    }
    // aria2c reads several links on one line as sources of one file, so two or more links make
    // them mirrors.
    command.linksAreMirrors = command.links.size() > 1;
}

} // namespace

bool PastedCommand::Split(const QString &text, QStringList &words)
{
    words.clear();
    // Cmd rules apply as soon as a caret stands before a quote or a line break anywhere in the
    // text. Any other text, with or without carets, goes to the bash rules.
    static const QRegularExpression cmdMarks(QStringLiteral(R"(\^"|\^\r?\n)"));
    return cmdMarks.match(text).hasMatch() ? splitCmd(text, words) : splitBash(text, words);
}

bool PastedCommand::LooksLikeCommand(const QString &text)
{
    // The first word ends at whitespace or a caret, so "curl^" gives "curl". A start that contains
    // "://" is a pasted link, not a command. Quote marks are stripped before toolOf, so "\"curl\""
    // still counts.
    QString start = text.trimmed().section(QRegularExpression(QStringLiteral(R"([\s^])")), 0, 0);
    if (start.contains(QStringLiteral("://")))
        return false;
    const QString tool = toolOf(start.remove(QLatin1Char('"')).remove(QLatin1Char('\'')));
    return tool == QLatin1String("curl") || tool == QLatin1String("aria2c");
}

PastedCommand PastedCommand::Parse(const QString &text)
{
    PastedCommand command;
    QStringList words;
    // The text is trimmed first. Split fails only on an unclosed quote, and then nothing else is
    // read.
    if (!Split(text.trimmed(), words)) {
        command.error = tr("粘贴的命令里有未闭合的引号，无法读取。");
        return command;
    }
    // Only the first word names the tool; an empty text also ends in the unknown-tool error.
    const QString tool = words.isEmpty() ? QString() : toolOf(words.first());
    if (tool == QLatin1String("curl")) {
        command.tool = Tool::Curl;
        parseCurl(words, command);
    } else if (tool == QLatin1String("aria2c")) {
        command.tool = Tool::Aria2;
        parseAria2(words, command);
    } else {
        command.error = tr("只能识别 curl 或 aria2c 命令。");
        return command;
    }
    // A link with a line break in it ($'…\r\n…') would become two lines of
    // the links box: not what was pasted.
    for (const QString &link : std::as_const(command.links))
        if (!HasNoControlCharacters(link)) {
            // One such link clears every link, and the error takes the place of the parse.
            command.links.clear();
            command.error = tr("粘贴的命令里的链接含有换行或其他控制字符，无法使用。");
            return command;
        }
    // The options and the refused list are kept even when no link was found.
    if (command.links.isEmpty())
        command.error = tr("粘贴的命令里没有可下载的链接。");
    return command;
}

QString PastedCommand::refusedMessage() const
{
    QStringList lines;
    if (!refused.isEmpty()) {
        QStringList shown;
        for (const QString &word : refused)
            shown << (word.size() > 40 ? word.left(37) + QStringLiteral("...") : word);
        shown.removeDuplicates();
        lines
            << tr("命令中的以下选项本程序不支持，已忽略：%1").arg(shown.join(QStringLiteral("  ")));
    }
    if (otherWords > 0)
        lines << tr("另有 %n 个既不是选项也不是链接的词，已忽略。", nullptr, otherWords);
    // The result is empty when nothing was refused or counted.
    return lines.join(QLatin1Char('\n'));
}
