// Header encoding of outgoing mail and the reading of fetched mail, without servers.
#include "platform/net/LocalFile.h"
#include "platform/mail/MailParser.h"
#include "platform/net/MimeText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <chrono>

#include <gtest/gtest.h>

using namespace znet;

namespace {

// An open failure records a test failure and returns empty bytes, because readAll on an unopened
// file gives nothing.
std::string fixture(const char* name)
{
    QFile f(ztest::sourceDir() + QStringLiteral("/tests/fixtures/mail/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

// A parse error fails the test but the mail is still returned, so the caller's asserts go on and
// report what came out.
ReceivedMail parse(const std::string& raw)
{
    ReceivedMail mail;
    std::string error;
    EXPECT_TRUE(parseMail(raw, &mail, &error)) << error;
    return mail;
}

}  // namespace

// GMime 3.2 cut "Остатки склада на 15.01.2025.xls" to "Остатки " when the name came as
// several padded base64 words; the subject and the name must come out whole.
TEST(MailParser, SplitEncodedWordsKeepTheWholeName)
{
    const ReceivedMail mail = parse(fixture("split-encoded-name.eml"));
    EXPECT_EQ(mail.subject, "Прайс-лист поставщика на 15.01.2025");
    EXPECT_EQ(mail.senderName, "Поставщик");
    EXPECT_EQ(mail.senderAddress, "supplier@example.com");
    ASSERT_EQ(mail.parts.size(), 2u);
    EXPECT_EQ(mail.parts[0].fileName, "");
    EXPECT_EQ(mail.parts[0].mimeType, "text/plain");
    EXPECT_EQ(mail.parts[1].fileName, "Остатки склада на 15.01.2025.xls");
    // The attachment holds all 256 byte values four times over, 1024 bytes, so any text conversion
    // of binary content would change it.
    std::string expected;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b)
            expected.push_back(static_cast<char>(b));
    EXPECT_EQ(mail.parts[1].content, expected);
}

TEST(MimeText, MergeEncodedWordsJoinsRunsOfOneCharsetOnly)
{
    // "Остатки " + "склада" in two padded words, then a UTF-8 word that must stay apart.
    const std::string merged = mergeEncodedWords(
        "attachment; filename=\"=?windows-1251?B?zvHy4PLq6CA=?= =?WINDOWS-1251?b?8err4OTg?= =?utf-8?B?0ZE=?=\"");
    // The two windows-1251 words become one word whose base64 covers the joined bytes, while the
    // utf-8 word stays separate. Charset and encoding letter match whatever their case
    // (windows-1251 against WINDOWS-1251, B against b), and the first word's spelling is kept.
    EXPECT_EQ(merged, "attachment; filename=\"=?windows-1251?B?zvHy4PLq6CDx6uvg5OA=?= =?utf-8?B?0ZE=?=\"");
    // Nothing to merge: unchanged, also text that only looks like a word.
    EXPECT_EQ(mergeEncodedWords("=?utf-8?B?0ZE=?= plain =?x"), "=?utf-8?B?0ZE=?= plain =?x");
}

// What we write must read back the same through GMime: long Cyrillic subjects and
// names (several words, RFC 2231 continuations), quoted ASCII names, a 1251 sender name.
TEST(MimeText, OutgoingHeadersReadBackThroughGMime)
{
    const std::string subject = "Заказ № 17 для поставщика «Фармация» от 15.01.2025, очень длинная тема письма";
    const std::string fileName = "Заказ поставщику ООО «Фармация» № 17 от 15.01.2025 (копия).xlsx";
    // headerText folds the encoded text into lines joined by CRLF; the loop measures each line
    // between folds.
    std::string encodedSubject = headerText(subject);
    for (size_t start = 0; start < encodedSubject.size();) {
        size_t end = encodedSubject.find("\r\n", start);
        if (end == std::string::npos)
            end = encodedSubject.size();
        EXPECT_LE(end - start, 76u);  // 75 + the folding blank
        // Skips past the CRLF; after the last line, start passes the size and the loop ends.
        start = end + 2;
    }
    std::string senderWords;
    // The charset name is written into each word exactly as given, which the prefix check relies
    // on.
    ASSERT_TRUE(encodeWords("Аптека №1", "Windows-1251", &senderWords));
    EXPECT_EQ(senderWords.rfind("=?Windows-1251?B?", 0), 0u);

    // The message is built from the encoders' own output, so parseMail is what reads it back. The
    // first part has no file name, which leaves parts[1] and parts[2] as the two attachments.
    const std::string raw = "From: " + senderWords + " <shop@example.com>\r\n" +
                            "To: " + mailbox("Smith, John", "john@example.com") + "\r\n" +
                            "Subject: " + encodedSubject + "\r\n" +
                            "MIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=b1\r\n\r\n"
                            "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nhi\r\n"
                            "--b1\r\nContent-Type: application/octet-stream" +
                            fileNameParameter(fileName, "name") + "\r\nContent-Disposition: attachment" +
                            fileNameParameter(fileName) + "\r\n\r\nxyz\r\n"
                            "--b1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment" +
                            fileNameParameter("plain name.xls") + "\r\n\r\nabc\r\n--b1--\r\n";
    const ReceivedMail mail = parse(raw);
    EXPECT_EQ(mail.subject, subject);
    EXPECT_EQ(mail.senderName, "Аптека №1");
    ASSERT_EQ(mail.parts.size(), 3u);
    // The same long name goes through both the name parameter of Content-Type and the default
    // filename parameter of Content-Disposition, and must come out whole.
    EXPECT_EQ(mail.parts[1].fileName, fileName);
    EXPECT_EQ(mail.parts[2].fileName, "plain name.xls");
    // A display name containing a comma is quoted; an empty name gives the bare address.
    EXPECT_EQ(mailbox("Smith, John", "john@example.com"), "\"Smith, John\" <john@example.com>");
    EXPECT_EQ(mailbox("", "john@example.com"), "john@example.com");
}

TEST(MimeText, WindowsCharsetRefusesWhatItCannotHold)
{
    std::string out;
    // The text has 13 characters, each one byte in Windows-1251, hence 13 output bytes.
    EXPECT_TRUE(convertFromUtf8("Привет, Євген", "Windows-1251", &out));
    EXPECT_EQ(out.size(), 13u);
    // These characters have no Windows-1251 byte, so the conversion returns false rather than
    // putting something else in their place.
    EXPECT_FALSE(convertFromUtf8("漢字", "Windows-1251", &out));
}

// Raw Windows-1251 bytes in a file name (no encoded words) are read as 1251.
TEST(MailParser, RawWindows1251FileName)
{
    std::string name;
    // The name goes into the header as raw 1251 bytes, with no encoded word around it.
    ASSERT_TRUE(convertFromUtf8("Прайс.xls", "Windows-1251", &name));
    const std::string raw = "From: a@example.com\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n";
    const ReceivedMail mail = parse(raw);
    ASSERT_EQ(mail.parts.size(), 1u);
    EXPECT_EQ(mail.parts[0].fileName, "Прайс.xls");
    EXPECT_EQ(mail.parts[0].content, "abc");
}

TEST(MimeText, SplitAddressList)
{
    // Commas and semicolons both separate entries, a comma inside quotes does not, and the empty
    // entry between ",," and the trailing blanks produce nothing.
    const auto list = splitAddressList(" a@b.c, Имя <d@e.f>; \"Last, First\" <g@h.i>,, ");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].address, "a@b.c");
    EXPECT_EQ(list[0].name, "");
    EXPECT_EQ(list[1].address, "d@e.f");
    EXPECT_EQ(list[1].name, "Имя");
    EXPECT_EQ(list[2].address, "g@h.i");
    EXPECT_EQ(list[2].name, "Last, First");
    EXPECT_TRUE(isPlainAddress("d@e.f"));
    // Refused: empty text, a blank inside the address, a CRLF followed by another command, angle
    // brackets, and two addresses joined by a comma.
    for (const char* bad : {"", "a b@c", "a@b\r\nRCPT TO:<x@y>", "<a@b>", "a@b,c@d"})
        EXPECT_FALSE(isPlainAddress(bad)) << bad;
}

TEST(LocalFile, BareFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"../../x.xls", "x.xls"},
        {"..\\..\\x.xls", "x.xls"},
        {"/etc/cron.d/job", "job"},
        {"C:\\Prices\\Прайс.xls", "Прайс.xls"},
        {"a\x01\x1f\x7f" "b.xls", "ab.xls"},
        {" price.xls ", "price.xls"},
        {"..", ""},
        {"dir/.", ""},
        {"dir/", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(bareFileName(in), out) << in;
}

TEST(LocalFile, WriteFileReplacingKeepsTheOldFileOnFailure)
{
    ztest::ProgramFolder folder;
    const std::string path = folder.file(QStringLiteral("price.xls")).toStdString();
    std::string error;
    // The first call creates the file and the second replaces it.
    ASSERT_TRUE(writeFileReplacing(path, "old", &error));
    ASSERT_TRUE(writeFileReplacing(path, "new", &error));
    std::string bytes;
    ASSERT_TRUE(readWholeFile(path, &bytes, &error));
    EXPECT_EQ(bytes, "new");
    // The parent folder does not exist, so the call fails and the error names the path.
    EXPECT_FALSE(writeFileReplacing(folder.file(QStringLiteral("missing/x.xls")).toStdString(), "x", &error));
    EXPECT_NE(error.find("missing/x.xls"), std::string::npos) << error;
}

// A price list forwarded as an attached message, and a file attached without a name: both
// are files of the message (the fetch deletes a message once its files are saved).
TEST(MailParser, ForwardedMessageAndNamelessAttachmentAreFiles)
{
    const std::string inner = "From: supplier@example.com\r\nSubject: price\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=i\r\n\r\n"
                              "--i\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
                              "--i\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: attachment; filename=\"price.xls\"\r\n\r\nYWJj\r\n--i--\r\n";
    // The forwarded message is a message/rfc822 attachment named price.eml. The expected files
    // hold the attachment found inside it, not the .eml itself.
    const std::string raw = "From: manager@example.com\r\nSubject: Fwd: price\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=o\r\n\r\n"
                            "--o\r\nContent-Type: text/plain\r\n\r\nforwarded\r\n"
                            "--o\r\nContent-Type: message/rfc822\r\n"
                            "Content-Disposition: attachment; filename=\"price.eml\"\r\n\r\n" + inner +
                            "\r\n--o\r\nContent-Type: application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n"
                            "Content-Disposition: attachment\r\n\r\nZGVm\r\n--o--\r\n";
    const ReceivedMail mail = parse(raw);
    std::vector<std::pair<std::string, std::string>> files;
    // Only parts with a name count as files; the text parts come out with an empty name.
    for (const ReceivedPart& p : mail.parts)
        if (!p.fileName.empty())
            files.emplace_back(p.fileName, p.content);
    // The nameless vnd.ms-excel part is named attachment plus the extension of its type.
    const std::vector<std::pair<std::string, std::string>> expected{{"price.xls", "abc"}, {"attachment.xls", "def"}};
    EXPECT_EQ(files, expected);
}

namespace {

// The header ends with one CRLF only, so each case adds the blank line, or more header lines,
// itself.
std::string header(const std::string& contentType)
{
    return "From: supplier@example.com\r\nSubject: price\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType +
           "\r\n";
}

// Writes the uuencode form: lines of at most 45 input bytes, each led by the length character 32 +
// n, with every 3 bytes spread over four 6-bit values. A zero value is written as a backquote
// instead of a blank. A full 45-byte line starts with character 77, M.
std::string uuencoded(const std::string& name, const std::string& bytes)
{
    std::string out = "begin 644 " + name + "\n";
    for (size_t i = 0; i < bytes.size(); i += 45) {
        const std::string chunk = bytes.substr(i, 45);
        out += static_cast<char>(32 + chunk.size());
        for (size_t j = 0; j < chunk.size(); j += 3) {
            // A short last group is padded with zero bytes, so a 2-byte remainder still gives four
            // characters.
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && j + k < chunk.size(); ++k)
                b[k] = static_cast<unsigned char>(chunk[j + k]);
            const unsigned v[4] = {unsigned(b[0] >> 2), unsigned(((b[0] & 3) << 4) | (b[1] >> 4)),
                                   unsigned(((b[1] & 15) << 2) | (b[2] >> 6)), unsigned(b[2] & 63)};
            for (unsigned c : v)
                out += static_cast<char>(c == 0 ? '`' : 32 + c);
        }
        out += "\n";
    }
    // The backquote line is a line of length zero, which ends the data before end.
    return out + "`\nend\n";
}

std::vector<std::pair<std::string, std::string>> filesOf(const ReceivedMail& mail)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const ReceivedPart& p : mail.parts)
        if (!p.fileName.empty())
            files.emplace_back(p.fileName, p.content);
    return files;
}

// A message nested `levels` multiparts deep around one named file.
std::string nested(int levels)
{
    // The innermost part; each pass wraps the body in one more multipart with its own boundary, so
    // nested(2) has b2 outside b1.
    std::string body = "Content-Type: application/vnd.ms-excel; name=deep.xls\r\nContent-Transfer-Encoding: base64\r\n"
                       "\r\nREVFUA==\r\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string b = "b" + std::to_string(i);
        body = "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n" + body + "--" + b + "--\r\n";
    }
    return "From: supplier@example.com\r\nSubject: deep\r\nMIME-Version: 1.0\r\n" + body;
}

}  // namespace

// Every part that is a file comes out as one, named by its type when the message gives no
// name; only the text of the message is not a file.
TEST(MailParser, EveryFileIsFoundAndNamedByItsType)
{
    // 12 bytes: the eight leading signature bytes followed by the four of rest.
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" "rest", 12);
    const std::string binary = [] {
        std::string b;
        for (int i = 0; i < 256; ++i)
            b.push_back(static_cast<char>(i));
        return b;
    }();
    using Files = std::vector<std::pair<std::string, std::string>>;
    // Expected names show the rules: a part with a type but no name is named attachment plus the
    // type's extension. A multipart with no boundary parameter takes its boundary from the --xyz
    // lines, and without such lines the whole body becomes one file named attachment. A uuencoded
    // block inside text takes its name from its begin line, while an x-uuencode part is named by
    // its type.
    const struct {
        const char* what;
        std::string raw;
        Files files;
    } cases[] = {
        {"an Excel part with a content type only",
         header("multipart/mixed; boundary=b") +
             "\r\n--b\r\nContent-Type: text/plain\r\n\r\nprices attached\r\n"
             "--b\r\nContent-Type: application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             "WExT\r\n--b--\r\n",
         {{"attachment.xls", "XLS"}}},
        {"an octet stream told by its first bytes",
         header("application/octet-stream") + "Content-Transfer-Encoding: base64\r\n\r\n" +
             QByteArray::fromStdString(ole).toBase64().toStdString() + "\r\n",
         {{"attachment.xls", ole}}},
        {"a multipart without boundary whose lines show one",
         header("multipart/mixed") +
             "\r\n--xyz\r\nContent-Type: application/vnd.ms-excel; name=p.xls\r\nContent-Transfer-Encoding: "
             "base64\r\n\r\nWExTREFUQQ==\r\n--xyz\r\nContent-Type: text/plain\r\n\r\nhello\r\n--xyz--\r\n",
         {{"p.xls", "XLSDATA"}}},
        {"a multipart without boundary and without parts",
         header("multipart/mixed") + "Content-Transfer-Encoding: base64\r\n\r\nWExTREFUQQ==\r\n",
         {{"attachment", "XLSDATA"}}},
        {"a uuencoded file in the text",
         header("text/plain; charset=us-ascii") + "\r\nHello, the price:\r\n\r\n" + uuencoded("price.xls", binary) +
             "\r\nRegards\r\n",
         {{"price.xls", binary}}},
        {"a part in x-uuencode",
         header("application/vnd.ms-excel") + "Content-Transfer-Encoding: x-uuencode\r\n\r\n" +
             uuencoded("price.xls", "XLS"),
         {{"attachment.xls", "XLS"}}},
        {"only a text",
         header("multipart/alternative; boundary=a") +
             "\r\n--a\r\nContent-Type: text/plain\r\n\r\nno file today\r\n--a\r\nContent-Type: text/html\r\n\r\n"
             "<p>no file today</p>\r\n--a--\r\n",
         {}},
    };
    for (const auto& c : cases) {
        ReceivedMail mail;
        std::string error;
        ASSERT_TRUE(parseMail(c.raw, &mail, &error)) << c.what << ": " << error;
        EXPECT_EQ(filesOf(mail), c.files) << c.what;
    }
}

// A message over a limit is refused whole, never read in part; a header of a few hundred
// KB of words that never close is read at once (it kept GMime's lenient decoder busy for
// minutes, past the time limit).
TEST(MailParser, LimitsRefuseTheWholeMessage)
{
    ReceivedMail mail;
    std::string error;
    // Ten levels of nesting are within the limit, and the file is found.
    ASSERT_TRUE(parseMail(nested(10), &mail, &error)) << error;
    EXPECT_EQ(filesOf(mail), (std::vector<std::pair<std::string, std::string>>{{"deep.xls", "DEEP"}}));
    // Far deeper than GMime itself goes: it would drop the file without a word.
    for (int levels : {33, 3000}) {
        // Both 33 and 3000 levels are refused with the same message, and parts is left empty even
        // though the previous parse filled it.
        EXPECT_FALSE(parseMail(nested(levels), &mail, &error)) << levels;
        EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
        EXPECT_TRUE(mail.parts.empty());
    }
    ParseLimits small;
    // nested(1) alone is longer than 100 bytes, so the size limit is passed.
    small.maxBytes = 100;
    EXPECT_FALSE(parseMail(nested(1), &mail, &error, small));
    ParseLimits hasty;
    // A negative time limit has run out before parsing starts, so the check fails whatever the
    // machine's speed.
    hasty.maxTime = std::chrono::milliseconds(-1);
    EXPECT_FALSE(parseMail(nested(1), &mail, &error, hasty));
    EXPECT_NE(error.find("takes longer"), std::string::npos) << error;

    std::string words;
    // 50000 openers of 14 bytes each, 700000 bytes per header, placed in From, Subject and the
    // Content-Type name.
    for (int i = 0; i < 50000; ++i)
        words += "=?utf-8?B?abc ";
    const std::string raw = "From: " + words + "<supplier@example.com>\r\nSubject: " + words + "\r\n" +
                            "MIME-Version: 1.0\r\nContent-Type: application/vnd.ms-excel; name=\"" + words +
                            "\"\r\nContent-Disposition: attachment; filename=\"price.xls\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nWExT\r\n";
    ASSERT_TRUE(parseMail(raw, &mail, &error)) << error;
    // The name comes from the filename on Content-Disposition, not from the name of endless words
    // on Content-Type.
    EXPECT_EQ(filesOf(mail), (std::vector<std::pair<std::string, std::string>>{{"price.xls", "XLS"}}));
    // No complete word is found, so the input comes back unchanged.
    EXPECT_EQ(mergeEncodedWords(words), words);
}

// A message cut inside an attachment (its base64 ends early, its multipart never closes)
// is not whole: refused with the reason, no part of it kept. A whole message of the same
// parts is read.
TEST(MailParser, MessageCutInsideAnAttachmentIsRefused)
{
    const std::string head = "From: supplier@example.com\r\nSubject: price\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nprices\r\n"
                             "--b\r\nContent-Type: application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"first.xls\"\r\n\r\nRklSU1Q=\r\n"
                             "--b\r\nContent-Type: application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"price.xls\"\r\n\r\n";
    const std::string body = QByteArray("a whole price list, long enough to be cut").toBase64().toStdString();
    ReceivedMail mail;
    std::string error;
    // The whole message gives three parts: the text, first.xls and price.xls.
    ASSERT_TRUE(parseMail(head + body + "\r\n--b--\r\n", &mail, &error)) << error;
    ASSERT_EQ(mail.parts.size(), 3u);
    EXPECT_EQ(mail.parts[2].content, "a whole price list, long enough to be cut");

    // 21 base64 characters leave one past five whole 4-character groups, while 20 end on a group
    // boundary, so only the missing closing boundary marks that cut. The third case closes the
    // multipart, so only the short base64 shows the cut.
    const struct {
        const char* what;
        std::string raw;
    } cut[] = {
        {"cut in the base64, no closing boundary", head + body.substr(0, 21)},
        {"cut at a whole base64 group, no closing boundary", head + body.substr(0, 20) + "\r\n"},
        {"base64 ends early, the multipart closed", head + body.substr(0, 21) + "\r\n--b--\r\n"},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(parseMail(c.raw, &mail, &error));
        // Every cut gives the same reason, and parts is emptied even though the whole parse above
        // filled it.
        EXPECT_NE(error.find("ends early"), std::string::npos) << error;
        EXPECT_TRUE(mail.parts.empty());
    }
}

// Names cut to the file system's limit keep their extension and whole characters; a name
// that fits the limit exactly can be written (the temporary file has a short name of its own).
TEST(LocalFile, LongNamesAreCutKeepingTheExtension)
{
    const std::string cyrillic = "Прайс";  // 10 bytes
    std::string long300;
    // 30 copies of 10 bytes make exactly 300 bytes.
    while (long300.size() < 300)
        long300 += cyrillic;
    // 255 - 4 = 251 bytes would end inside a two-byte letter, so the cut falls back to 250;
    // without an extension 255 is odd, so 254. An extension of 40 characters cannot fit in 20, so
    // the name is cut as a plain one: 2 + 18 = 20. A name starting with a dot is cut the same way:
    // 1 + 254 = 255.
    const struct {
        std::string name;
        size_t limit;
        std::string fitted;
    } cases[] = {
        {"price.xls", 255, "price.xls"},
        {long300 + ".xls", 255, long300.substr(0, 250) + ".xls"},  // 251 would split a letter
        {long300, 255, long300.substr(0, 254)},
        {"a." + std::string(40, 'x'), 20, "a." + std::string(18, 'x')},  // no extension of that length
        {"." + std::string(300, 'x'), 255, "." + std::string(254, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitFileName(c.name, c.limit), c.fitted) << c.name;
        EXPECT_LE(fitFileName(c.name, c.limit).size(), c.limit);
    }
    EXPECT_EQ(numberedFileName("price.xls", 2, 255), "price (2).xls");
    EXPECT_EQ(numberedFileName("attachment", 3, 255), "attachment (3)");
    // " (12)" is 5 bytes, and 246 + 5 + 4 = 255; the base is cut to 246, an even count that splits
    // no letter.
    EXPECT_EQ(numberedFileName(long300.substr(0, 250) + ".xls", 12, 255), long300.substr(0, 246) + " (12).xls");

    ztest::ProgramFolder folder;
    const std::string dir = folder.path().toStdString() + "/";
    // The rest of the test relies on this folder allowing 255-byte names.
    ASSERT_EQ(maxFileNameBytes(dir), 255u);
    // 251 + 4 = 255 bytes, exactly at the limit.
    const std::string longest = std::string(251, 'p') + ".xls";
    std::string error;
    ASSERT_TRUE(writeFileReplacing(dir + longest, "bytes", &error)) << error;
    ASSERT_TRUE(writeFileReplacing(dir + longest, "new bytes", &error)) << error;
    std::string bytes;
    ASSERT_TRUE(readWholeFile(dir + longest, &bytes, &error)) << error;
    EXPECT_EQ(bytes, "new bytes");
    // Hidden entries are counted too, so a leftover temporary file starting with a dot would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
