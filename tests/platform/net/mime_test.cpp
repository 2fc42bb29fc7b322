// Header encoding of outgoing mail and the reading of fetched mail, without servers.
#include "platform/net/LocalFile.h"
#include "platform/net/MailParser.h"
#include "platform/net/MimeText.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace znet;

namespace {

std::string fixture(const char* name)
{
    QFile f(ztest::sourceDir() + QStringLiteral("/tests/fixtures/mail/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

ReceivedMail parse(const std::string& raw)
{
    ReceivedMail mail;
    Error error;
    EXPECT_TRUE(parseMail(raw, &mail, &error)) << error.detail;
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
    std::string encodedSubject = headerText(subject);
    for (size_t start = 0; start < encodedSubject.size();) {
        size_t end = encodedSubject.find("\r\n", start);
        if (end == std::string::npos)
            end = encodedSubject.size();
        EXPECT_LE(end - start, 76u);  // 75 + the folding blank
        start = end + 2;
    }
    std::string senderWords;
    ASSERT_TRUE(encodeWords("Аптека №1", "Windows-1251", &senderWords));
    EXPECT_EQ(senderWords.rfind("=?Windows-1251?B?", 0), 0u);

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
    EXPECT_EQ(mail.parts[1].fileName, fileName);
    EXPECT_EQ(mail.parts[2].fileName, "plain name.xls");
    EXPECT_EQ(mailbox("Smith, John", "john@example.com"), "\"Smith, John\" <john@example.com>");
    EXPECT_EQ(mailbox("", "john@example.com"), "john@example.com");
}

TEST(MimeText, WindowsCharsetRefusesWhatItCannotHold)
{
    std::string out;
    EXPECT_TRUE(convertFromUtf8("Привет, Євген", "Windows-1251", &out));
    EXPECT_EQ(out.size(), 13u);
    EXPECT_FALSE(convertFromUtf8("漢字", "Windows-1251", &out));
}

// Raw Windows-1251 bytes in a file name (no encoded words) are read as 1251.
TEST(MailParser, RawWindows1251FileName)
{
    std::string name;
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
    const auto list = splitAddressList(" a@b.c, Имя <d@e.f>; \"Last, First\" <g@h.i>,, ");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].address, "a@b.c");
    EXPECT_EQ(list[0].name, "");
    EXPECT_EQ(list[1].address, "d@e.f");
    EXPECT_EQ(list[1].name, "Имя");
    EXPECT_EQ(list[2].address, "g@h.i");
    EXPECT_EQ(list[2].name, "Last, First");
    EXPECT_TRUE(isPlainAddress("d@e.f"));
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
    Error error;
    ASSERT_TRUE(writeFileReplacing(path, "old", &error));
    ASSERT_TRUE(writeFileReplacing(path, "new", &error));
    std::string bytes;
    ASSERT_TRUE(readWholeFile(path, &bytes, &error));
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(writeFileReplacing(folder.file(QStringLiteral("missing/x.xls")).toStdString(), "x", &error));
    EXPECT_EQ(error.kind, ErrorKind::File);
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
    const std::string raw = "From: manager@example.com\r\nSubject: Fwd: price\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=o\r\n\r\n"
                            "--o\r\nContent-Type: text/plain\r\n\r\nforwarded\r\n"
                            "--o\r\nContent-Type: message/rfc822\r\n"
                            "Content-Disposition: attachment; filename=\"price.eml\"\r\n\r\n" + inner +
                            "\r\n--o\r\nContent-Type: application/vnd.ms-excel\r\nContent-Transfer-Encoding: base64\r\n"
                            "Content-Disposition: attachment\r\n\r\nZGVm\r\n--o--\r\n";
    const ReceivedMail mail = parse(raw);
    std::vector<std::pair<std::string, std::string>> files;
    for (const ReceivedPart& p : mail.parts)
        if (!p.fileName.empty())
            files.emplace_back(p.fileName, p.content);
    const std::vector<std::pair<std::string, std::string>> expected{{"price.xls", "abc"}, {"attachment", "def"}};
    EXPECT_EQ(files, expected);
}
