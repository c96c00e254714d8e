// SPDX-License-Identifier: GPL-3.0-or-later
// The registry hive: its text form, the accessor's key paths, types and
// failure texts, and that neither a broken file nor a second running copy
// ever costs the user a setting.
#include "TestSupport.h"
#include "core/PlatformError.h"
#include "settings/Registry.h"
#include "settings/RegistryHive.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

using zw::Hive;
using zw::Registry;

namespace {

using testing::readBytes;
using testing::writeBytes;

// It ends in LF, so fixtures built on it are LF files. The writer puts a blank line before a
// section it adds, which is why an expected file reads Header, "\n", then the key.
const QByteArray Header = "Windows Registry Editor Version 5.00\n";

// What an operation raised: its text, or "" when it returned.
template <typename F> QString raised(F f)
{
    try {
        // Only PlatformError is turned into text. Another exception would leave this helper and
        // fail the test, rather than pass for an ordinary refusal.
        f();
    } catch (const zw::PlatformError &error) {
        return error.message();
    }
    return QString();
}

// An accessor on the settings' root, as the program uses it.
struct Settings : Registry
{
    // With this root a path such as "\\Software" means HKEY_LOCAL_MACHINE\\Software. A plain
    // Registry, as one test below uses, resolves its paths under HKEY_CURRENT_USER.
    explicit Settings(const QString &path) : Registry(path) { setRootKey(LocalMachine); }
};

} // namespace

// Qt Test runs the private slots in order, calls init() before each of them and before each row
// that a _data slot supplies, so no test sees another's files. The first group checks the text
// form through parseHive and writeHive and the whole file through an accessor, the second checks
// the accessor's paths, types and error texts, and the last checks files that cannot be read or
// written. Where a store might hang, must run under limits or must compete with another, a helper
// process does it.
class TstRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void parseRejects_data();
    void parseRejects();
    void parseReads_data();
    void parseReads();
    void canonicalFileComesBackByteForByte_data();
    void canonicalFileComesBackByteForByte();
    void writingKeepsTheUsersKeysValuesAndForm();
    void startAndStoreAmongThousandsOfOtherKeys();
    void changeOfTheSameSizeRightAfterOurWriteIsRead();

    void openKeyPaths_data();
    void openKeyPaths();
    void readsByType_data();
    void readsByType();
    void writesWithoutKeyOrUnwritableName();
    void createKeyWritesTheWholeKeyOrNothing_data();
    void createKeyWritesTheWholeKeyOrNothing();
    void missingFileIsAnEmptyHiveAndFoldersAreCreated();

    void brokenHiveIsNeverWritten_data();
    void brokenHiveIsNeverWritten();
    void specialFileIsRefusedWithoutWaiting_data();
    void specialFileIsRefusedWithoutWaiting();
    void folderWithoutWritePermission();
    void fullDiskLeavesTheOldFile();
    void killedWriteIsClearedByTheNext();
    void twoCopiesStoringAtOnceNeverTearTheFile();

private:
    // Replacing the pointer in init() destroys the previous directory along with everything a test
    // left in it. The last one goes with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only the path is set up by init(). No file exists there until a test writes one.
    QString m_hive;
};

void TstRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_hive = m_dir->filePath(QStringLiteral("registry.reg"));
    // Child processes inherit this variable, so it is set before any helper starts. It is encoded
    // as file names are, because a path is bytes to the system.
    qputenv("ZEILENWERK_REGISTRY", QFile::encodeName(m_hive));
}

// Each row spoils one thing in an otherwise plain file. A half-understood file must be refused as
// a whole, since the next store would write back only what had been understood.
void TstRegistry::parseRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray key = Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    QTest::newRow("no header") << QByteArray("[HKEY_LOCAL_MACHINE\\Software]\n");
    QTest::newRow("truncated value line") << key + "\"Bold\"=dwo";
    QTest::newRow("truncated string") << key + "\"Font\"=\"MS Sans";
    QTest::newRow("truncated name") << key + "\"Fo";
    QTest::newRow("no closing bracket") << Header + "[HKEY_LOCAL_MACHINE\\Software\n";
    QTest::newRow("empty key name") << Header + "[HKEY_LOCAL_MACHINE\\\\Software]\n";
    // In .reg files a leading minus orders a deletion. This form describes what exists, so both
    // this and the deletion of a value further down are refused instead of carried out.
    QTest::newRow("key deletion") << Header + "[-HKEY_LOCAL_MACHINE\\Software]\n";
    // The number itself would be 1. It is the count of digits that is refused: one to eight are
    // read, as the rows of parseReads show.
    QTest::newRow("dword of 9 digits") << key + "\"Bold\"=dword:000000001\n";
    QTest::newRow("dword non-hex") << key + "\"Bold\"=dword:0000000g\n";
    QTest::newRow("dword empty") << key + "\"Bold\"=dword:\n";
    // A byte in a hex list takes exactly two digits, so neither "2" here nor "012" in the next row
    // may be read as a shorter or longer number.
    QTest::newRow("hex odd digit") << key + "\"B\"=hex:01,2\n";
    QTest::newRow("hex three digits") << key + "\"B\"=hex:012\n";
    QTest::newRow("hex(type) not hex") << key + "\"B\"=hex(z):01\n";
    // The comma and backslash promise another line of bytes, and the file ends instead. Accepting
    // it would pass a cut-off file as complete.
    QTest::newRow("continued past the end") << key + "\"B\"=hex:01,\\\n";
    QTest::newRow("name without quotes") << key + "Bold=dword:00000000\n";
    // The file holds a single backslash before the t. Only the doubled backslash and the escaped
    // quote are shown to be read, so a path typed by hand without doubling is an error and does
    // not silently lose a character.
    QTest::newRow("unknown escape") << key + "\"Dir\"=\"C:\\tmp\"\n";
    QTest::newRow("text after string") << key + "\"Font\"=\"a\" b\n";
    QTest::newRow("value deletion") << key + "\"Font\"=-\n";
    QTest::newRow("value before any key") << Header + "\"Bold\"=dword:00000000\n";
    // The length is passed because the constructor taking only a pointer would stop at the zero
    // byte and the row would test a merely truncated string.
    QTest::newRow("NUL byte") << key + QByteArray("\"Font\"=\"a\0b\"\n", 14);
    // 0xE4 opens a three-byte sequence in UTF-8, but a quote follows it. Replacing the bad byte
    // would change the user's text at the next write, so the file is refused.
    QTest::newRow("not UTF-8") << key + "\"Font\"=\"\xE4\"\n";
    // The first two bytes are the UTF-16 little-endian byte order mark, as the Windows registry
    // editor writes it for this version of the format.
    QTest::newRow("UTF-16 export") << QByteArray("\xFF\xFEW\0i\0n\0", 8);
    // A CR ends a line only together with LF. Here two values would otherwise stand on what is one
    // line.
    QTest::newRow("lone CR") << key + "\"Bold\"=dword:00000000\r\"Italic\"=dword:0\n";
    QByteArray garbage(4096, Qt::Uninitialized);
    // The bytes are the same on every run. As 7919 is odd, any 256 neighbouring positions hold
    // every byte value once: position 0 gives 13, position 1 gives 7932 % 256 = 252.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 256);
    QTest::newRow("binary garbage") << garbage;
    // The body is a single comment, so its content gives no cause for refusal. With the 37 bytes
    // of the header the file is that much over the limit.
    QTest::newRow("larger than 16 MiB") << Header + QByteArray(Hive::MaxBytes, ';');
}

void TstRegistry::parseRejects()
{
    QFETCH(QByteArray, bytes);
    zw::HiveError error;
    QVERIFY(!zw::parseHive(bytes, &error));
    // A refusal without a reason would leave the caller nothing to report.
    QVERIFY(!error.reason.isEmpty());
}

// The type column holds the registry's type numbers: 1 string, 2 expandable string, 3 binary, 4
// dword, 11 qword. The data column holds the raw stored bytes, with numbers in little-endian
// order, so dword 0000002a is expected as 2a 00 00 00.
void TstRegistry::parseReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    const QByteArray key = Header + "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Zeilwerk");
    const QByteArray msSans = zw::hiveStringData(QStringLiteral("MS Sans Serif"));
    QTest::newRow("dword") << key + "\"Bold\"=dword:0000002a\n"
                           << path << "Bold" << 4u << QByteArray("\x2a\0\0\0", 4);
    // Fewer than eight digits are filled up with zeros on the left, so FF becomes 0x000000FF. The
    // keyword may be in either case, and the value is looked up as "bold" though the file says
    // "Bold".
    QTest::newRow("dword, few digits, upper case")
        << key + "\"Bold\"=DWORD:FF\n"
        << path << "bold" << 4u << QByteArray("\xff\0\0\0", 4);
    QTest::newRow("string") << key + "\"Font\"=\"MS Sans Serif\"\n"
                            << path << "Font" << 1u << msSans;
    QTest::newRow("escapes") << key + "\"Dir\"=\"C:\\\\a \\\"b\\\"\"\n"
                             << path << "Dir" << 1u
                             << zw::hiveStringData(QStringLiteral("C:\\a \"b\""));
    QTest::newRow("umlauts in key and value")
        << Header + "[HKEY_LOCAL_MACHINE\\Software\\Größe]\n\"Schrift\"=\"Ärger\"\n"
        << QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\GRÖßE") << "schrift" << 1u
        << zw::hiveStringData(QStringLiteral("Ärger"));
    // U+1E9E folds to ß, U+212A to k and U+10400 to U+10428. The last lies outside the 16-bit
    // range and takes two QChars, so folding one QChar at a time would not find the key.
    QTest::newRow("case folded beyond ASCII: capital sharp s, Kelvin sign, Deseret")
        << Header + "[HKEY_USERS\\\xE1\xBA\x9E\\\xF0\x90\x90\x80]\n\"\xE2\x84\xAA\"=dword:1\n"
        << QStringLiteral("hkey_users\\ß\\\U00010428") << "k" << 4u << QByteArray("\1\0\0\0", 4);
    // The @ sign stands for the value without a name, which is found under the empty string.
    QTest::newRow("default value") << key + "@=\"x\"\n"
                                   << path << "" << 1u << zw::hiveStringData(QStringLiteral("x"));
    QTest::newRow("expand_sz") << key + "\"P\"=hex(2):25,00,48,00,00,00\n"
                               << path << "P" << 2u << QByteArray("%\0H\0\0\0", 6);
    QTest::newRow("binary continued") << key + "\"B\"=hex:01,02,\\\n  03,\\\n  04\n"
                                      << path << "B" << 3u << QByteArray("\1\2\3\4", 4);
    // An empty list is a value with no bytes. It must still be found, unlike a value that does not
    // exist.
    QTest::newRow("empty binary") << key + "\"B\"=hex:\n" << path << "B" << 3u << QByteArray();
    // The type in brackets is hexadecimal too, so b is type 11.
    QTest::newRow("qword") << key + "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
                           << path << "Q" << 11u << QByteArray("\1\0\0\0\0\0\0\0", 8);
    QTest::newRow("BOM and CR LF")
        << QByteArray("\xEF\xBB\xBF") +
               "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\r\n"
               "\"Font\"=\"MS Sans Serif\"\r\n"
        << path << "Font" << 1u << msSans;
    QTest::newRow("comments, blanks, spaces around =")
        << key + "; eine Notiz\n\n  \"Bold\" = dword:00000001  \n"
        << path << "Bold" << 4u << QByteArray("\1\0\0\0", 4);
    // Names are compared without regard to case, so the second section reopens the first and
    // "BOLD" replaces "Bold". Looking up "Bold" must give 2, and the section in between does not
    // disturb this.
    QTest::newRow("section given twice, last value wins")
        << key + "\"Bold\"=dword:1\n[HKEY_LOCAL_MACHINE\\Software]\n"
                 "[hkey_local_machine\\software\\zeilwerk]\n\"BOLD\"=dword:2\n"
        << path << "Bold" << 4u << QByteArray("\2\0\0\0", 4);
}

void TstRegistry::parseReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    zw::HiveError error;
    const std::optional<Hive> hive = zw::parseHive(bytes, &error);
    QVERIFY2(hive, qPrintable(QStringLiteral("line %1: %2").arg(error.line).arg(error.reason)));
    // The lookup uses the row's spelling of the path and the name, which in several rows differs
    // in case from the file's.
    const zw::HiveKey *found = hive->findKey(key);
    QVERIFY(found);
    const zw::HiveValue *value = found->findValue(name);
    QVERIFY(value);
    QCOMPARE(value->type, type);
    QCOMPARE(value->data, data);
    // What we write reads back as the same hive.
    QCOMPARE(zw::parseHive(zw::writeHive(*hive)), hive);
}

// These files are already in the form the writer produces, so here the bytes must match.
// parseReads only asks that a rewritten file means the same.
void TstRegistry::canonicalFileComesBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("settings") << Header + "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n"
                                          "\"Bold\"=dword:00000000\n"
                                          "\"Font\"=\"MS Sans Serif\"\n"
                                          "\"FontColor\"=dword:80000008\n";
    // The list wraps after 22 bytes: 11 characters of name and tag, 66 of digits and commas and
    // the backslash make 78, and one more byte would make 81. A string with a zero inside and a
    // dword of two bytes stay in hex, since the quoted and dword: forms could not carry them.
    // Comments keep their places, also after the last key.
    QTest::newRow("every type, wrapped hex, comments")
        << Header +
               "\n; oben\n[HKEY_CURRENT_USER\\Wörter]\n@=\"Vorgabe\"\n"
               "\"Leer\"=\"\"\n"
               "; zum Pfad\n\"Pfad\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
               "\"Mit Null\"=hex(1):61,00,00,00,62,00\n"
               "\"Kurz\"=hex(4):01,02\n"
               "\"Lang\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
               "  16,17,18,19,1a\n"
               "\"Keiner\"=hex(0):\n"
               "\n; unten\n";
    // The byte order mark, the older header and the CR LF line ends belong to the hive's form and
    // are written again as they were read.
    QTest::newRow("BOM, CR LF") << QByteArray("\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_USERS\\x]\r\n"
                                              "\"a\"=\"\\\\\\\"\"\r\n");
}

void TstRegistry::canonicalFileComesBackByteForByte()
{
    QFETCH(QByteArray, bytes);
    const std::optional<Hive> hive = zw::parseHive(bytes);
    QVERIFY(hive);
    QCOMPARE(zw::writeHive(*hive), bytes);
}

// The file mixes a foreign key, a comment, a value unknown to the program, a byte order mark and
// CR LF. Two writes may change one line and add one line, and nothing else.
void TstRegistry::writingKeepsTheUsersKeysValuesAndForm()
{
    const QByteArray theirs =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; meine Einstellungen\r\n"
        "[HKEY_CURRENT_USER\\Spiele\\Schach]\r\n\"Brett\"=\"Holz – Eiche\"\r\n"
        "\r\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\r\n"
        "\"Eigenes\"=hex:de,ad\r\n\"Bold\"=dword:00000001\r\n";
    writeBytes(m_hive, theirs);
    Settings registry(m_hive);
    QVERIFY(registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    registry.writeInteger(QStringLiteral("Bold"), 0);
    registry.writeString(QStringLiteral("Font"), QStringLiteral("Fraktur ÄÖÜß"));
    // The accessor still has its key open here, so a write must be in the file by the time the
    // call returns. "Bold" changes where it stood, and the new "Font" goes to the end of its
    // section, with CR LF like the rest.
    QCOMPARE(readBytes(m_hive),
             QByteArray("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                        "; meine Einstellungen\r\n"
                        "[HKEY_CURRENT_USER\\Spiele\\Schach]\r\n\"Brett\"=\"Holz – Eiche\"\r\n"
                        "\r\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\r\n"
                        "\"Eigenes\"=hex:de,ad\r\n\"Bold\"=dword:00000000\r\n"
                        "\"Font\"=\"Fraktur ÄÖÜß\"\r\n"));
    // A fresh accessor shows that the rewritten file is readable, and that a path without a
    // leading backslash starts at the root while no key is open.
    QCOMPARE(Settings(m_hive).openKey(QStringLiteral("Software\\Zeilwerk"), false), true);
    Settings again(m_hive);
    again.openKey(QStringLiteral("Software\\Zeilwerk"), false);
    QCOMPARE(again.readString(QStringLiteral("font")), QStringLiteral("Fraktur ÄÖÜß"));
}

// The sections and values come to about 2 MB. The test sets no time limit of its own; it checks
// that lookups and writes stay exact at this size.
void TstRegistry::startAndStoreAmongThousandsOfOtherKeys()
{
    // Other programs' keys before and after ours, and one key of many values.
    QByteArray others = "\n; Andere Programme\n";
    for (int i = 0; i < 30000; ++i)
        others += "[HKEY_CURRENT_USER\\Andere\\Programm " + QByteArray::number(i) +
                  "]\n\"Wert\"=\"etwas\"\n\n";
    others += "[HKEY_CURRENT_USER\\Viele Werte]\n";
    // Eight padded digits are the writer's own form, 9999 giving 0000270f. Other spellings would
    // be rewritten, and the comparison of the whole file below would fail.
    for (int i = 0; i < 10000; ++i)
        others += "\"Wert " + QByteArray::number(i) +
                  "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + '\n';
    const QByteArray ours = "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n\"Bold\"=dword:00000000\n"
                            "\"Font\"=\"MS Sans Serif\"\n";
    const QByteArray after = "\n[HKEY_USERS\\Danach]\n@=\"x\"\n\n; Ende\n";
    writeBytes(m_hive, Header + others + ours + after);

    // What a start and a store ask of the file, each with an accessor of its own.
    Settings init(m_hive);
    QVERIFY(init.openKey(QStringLiteral("\\Software"), false));
    // The key is asked for relative to the open Software key, and in lower case.
    QVERIFY(init.keyExists(QStringLiteral("zeilwerk")));
    Settings load(m_hive);
    QVERIFY(load.openKey(QStringLiteral("SOFTWARE\\Zeilwerk"), false));
    QCOMPARE(load.readInteger(QStringLiteral("bold")), 0);
    QCOMPARE(load.readString(QStringLiteral("Font")), QStringLiteral("MS Sans Serif"));
    Settings store(m_hive);
    store.setLazyWrite(false);
    QVERIFY(store.openKey(QStringLiteral("\\Software\\Zeilwerk"), true));
    // The write finds the value in spite of the other case, and the file keeps its spelling
    // "Bold", as the comparison below requires.
    store.writeInteger(QStringLiteral("BOLD"), 1);
    store.writeString(QStringLiteral("Font"), QStringLiteral("Courier"));
    // A name not yet in the key is added after its existing values, before the blank line that
    // precedes the next section.
    store.writeInteger(QStringLiteral("Neu"), 5);
    QVERIFY(readBytes(m_hive) == Header + others +
                                     "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n"
                                     "\"Bold\"=dword:00000001\n\"Font\"=\"Courier\"\n"
                                     "\"Neu\"=dword:00000005\n" +
                                     after);

    // Every other key is still found, in any case, and its parents exist.
    Registry user(m_hive);
    // No section is named just "Andere". It exists because keys below it do.
    QVERIFY(user.keyExists(QStringLiteral("\\andere")));
    // The loop stopped at 29999, so this name is one past the last. It shares its beginning with
    // real keys and must still not match.
    QVERIFY(!user.keyExists(QStringLiteral("\\Andere\\Programm 30000")));
    QVERIFY(user.openKey(QStringLiteral("\\ANDERE\\programm 29999"), false));
    QCOMPARE(user.readString(QStringLiteral("wert")), QStringLiteral("etwas"));
    QVERIFY(user.openKey(QStringLiteral("\\Viele Werte"), false));
    QCOMPARE(user.readInteger(QStringLiteral("WERT 9999")), 9999);
}

// Inode, size and time cannot tell the two contents apart here. An accessor that trusted them to
// reuse what it had read or written before would report 1 instead of 2.
void TstRegistry::changeOfTheSameSizeRightAfterOurWriteIsRead()
{
    const QByteArray key = Header + "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    writeBytes(m_hive, key + "\"Bold\"=dword:00000000\n");
    Settings ours(m_hive);
    QVERIFY(ours.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    ours.writeInteger(QStringLiteral("Bold"), 1);
    // Another program rewrites the file in place at once: same inode, same
    // size, most likely the same timestamp.
    writeBytes(m_hive, key + "\"Bold\"=dword:00000002\n");
    Settings next(m_hive);
    QVERIFY(next.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    QCOMPARE(next.readInteger(QStringLiteral("Bold")), 2);
    // The older accessor wrote 1 itself, yet must take up the other program's 2 before it stores.
    // Otherwise adding "Italic" would undo the foreign change.
    ours.writeInteger(QStringLiteral("Italic"), 1);
    QCOMPARE(readBytes(m_hive), key + "\"Bold\"=dword:00000002\n\"Italic\"=dword:00000001\n");
}

// The three lists run in parallel, one entry per step. Steps of a row share one accessor, so the
// key left open by one step is where the next relative path starts.
void TstRegistry::openKeyPaths_data()
{
    // Each step: "open PATH" or "create PATH", then the result and the current key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<QStringList>("current");
    const QString lm = QStringLiteral("HKEY_LOCAL_MACHINE");
    const QString zw = lm + QStringLiteral("\\Software\\Zeilwerk");
    QTest::newRow("from the root, then relative")
        << QStringList{"open \\Software", "open Zeilwerk"} << QList<bool>{true, true}
        << QStringList{lm + "\\Software", zw};
    QTest::newRow("relative with no key open is from the root")
        << QStringList{"open Software\\Zeilwerk"} << QList<bool>{true} << QStringList{zw};
    QTest::newRow("a leading backslash leaves the current key")
        << QStringList{"open \\Software\\Zeilwerk", "open \\Software"} << QList<bool>{true, true}
        << QStringList{zw, lm + "\\Software"};
    // A failed open returns false and leaves the accessor where it was, so a caller can go on
    // using the key it had.
    QTest::newRow("missing key without create keeps the current key")
        << QStringList{"open \\Software", "open Fehlt"} << QList<bool>{true, false}
        << QStringList{lm + "\\Software", lm + "\\Software"};
    QTest::newRow("create below the current key")
        << QStringList{"open \\Software", "create Neu\\Tiefer", "open \\Software\\Neu"}
        << QList<bool>{true, true, true}
        << QStringList{lm + "\\Software", lm + "\\Software\\Neu\\Tiefer", lm + "\\Software\\Neu"};
    // The current path keeps the spelling the caller used, not the one in the file.
    QTest::newRow("case does not matter")
        << QStringList{"open \\SOFTWARE\\zeilwerk"} << QList<bool>{true}
        << QStringList{lm + "\\SOFTWARE\\zeilwerk"};
}

void TstRegistry::openKeyPaths()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, results);
    QFETCH(QStringList, current);
    writeBytes(m_hive, Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n");
    Settings registry(m_hive);
    QCOMPARE(registry.currentPath(), QString());
    for (int i = 0; i < steps.size(); ++i) {
        // Everything after the first space is the path. The first letter of the step then decides:
        // c for create, otherwise open only.
        const QString path = steps[i].section(u' ', 1);
        QCOMPARE(registry.openKey(path, steps[i].startsWith(u'c')), results[i]);
        QCOMPARE(registry.currentPath(), current[i]);
    }
    QVERIFY(zw::parseHive(readBytes(m_hive)));
}

// An integer read checks the size before the type. More than four bytes raise the "nicht holen"
// text even for a dword, while up to four bytes of a wrong type raise the type error. A string
// read of a number or of binary data raises the type error at any of the sizes tried.
void TstRegistry::readsByType_data()
{
    QTest::addColumn<QByteArray>("value"); // the value's line, named "V"
    QTest::addColumn<QString>("asString"); // the string read, or the error raised
    QTest::addColumn<QString>("asInteger");
    const QString badType = QStringLiteral("Ungültiger Datentyp für 'V'");
    const QString cannotGet = QStringLiteral("Konnte Daten für 'V' nicht holen");
    // The bits are read as a signed 32-bit number, so fffffffe is -2.
    QTest::newRow("dword") << QByteArray("\"V\"=dword:fffffffe") << badType << "-2";
    QTest::newRow("sz") << QByteArray("\"V\"=\"Text\"") << "Text" << cannotGet;
    QTest::newRow("sz of one character is 2 bytes: a type error")
        << QByteArray("\"V\"=\"a\"") << "a" << badType;
    QTest::newRow("empty sz") << QByteArray("\"V\"=\"\"") << "" << badType;
    QTest::newRow("sz read to its first zero")
        << QByteArray("\"V\"=hex(1):61,00,00,00,62,00") << "a" << cannotGet;
    // The last byte is half a 16-bit unit and is dropped, so only the "a" before it is read.
    QTest::newRow("sz of odd length") << QByteArray("\"V\"=hex(1):61,00,62") << "a" << badType;
    QTest::newRow("expand_sz read unexpanded")
        << QByteArray("\"V\"=hex(2):25,00,48,00,00,00") << "%H" << cannotGet;
    QTest::newRow("binary of 4 bytes") << QByteArray("\"V\"=hex:01,00,00,00") << badType << badType;
    QTest::newRow("binary of 8 bytes")
        << QByteArray("\"V\"=hex:01,00,00,00,00,00,00,00") << badType << cannotGet;
    QTest::newRow("dword of 8 bytes")
        << QByteArray("\"V\"=hex(4):01,00,00,00,00,00,00,00") << badType << cannotGet;
    // A dword shorter than four bytes is filled up with zeros: 01 01 is 0x0101, or 257.
    QTest::newRow("dword of 2 bytes") << QByteArray("\"V\"=hex(4):01,01") << badType << "257";
    // A value that is not there reads as an empty string without an error, but raises one when
    // read as an integer, since no number could stand for its absence.
    QTest::newRow("missing") << QByteArray("\"Andere\"=dword:1") << "" << cannotGet;
}

void TstRegistry::readsByType()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, asString);
    QFETCH(QString, asInteger);
    writeBytes(m_hive, Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n" + value + "\n");
    Settings registry(m_hive);
    QVERIFY(registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    QString text;
    const QString stringError = raised([&] { text = registry.readString(QStringLiteral("V")); });
    // An error takes the place of the text. For a row expecting "" this means that nothing was
    // raised and the string was empty.
    QCOMPARE(stringError.isEmpty() ? text : stringError, asString);
    qint32 number = 0;
    const QString integerError =
        raised([&] { number = registry.readInteger(QStringLiteral("V")); });
    QCOMPARE(integerError.isEmpty() ? QString::number(number) : integerError, asInteger);
}

void TstRegistry::writesWithoutKeyOrUnwritableName()
{
    writeBytes(m_hive, Header);
    Settings registry(m_hive);
    // With no key open the two reads differ in the same way as for an absent value: the string is
    // empty, the integer raises.
    QCOMPARE(registry.readString(QStringLiteral("Font")), QString());
    QCOMPARE(raised([&] { registry.readInteger(QStringLiteral("Bold")); }),
             QStringLiteral("Konnte Daten für 'Bold' nicht holen"));
    QCOMPARE(raised([&] { registry.writeInteger(QStringLiteral("Bold"), 1); }),
             QStringLiteral("Konnte Daten für 'Bold' nicht setzen"));
    QCOMPARE(raised([&] { registry.writeString(QStringLiteral("Font"), QString()); }),
             QStringLiteral("Konnte Daten für 'Font' nicht setzen"));
    QVERIFY(registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), true));
    // The format has one value per line, so a line break in a name could not be read back. The
    // name is refused before anything reaches the file.
    QCOMPARE(raised([&] { registry.writeString(QStringLiteral("Zwei\nZeilen"), QString()); }),
             QStringLiteral("Konnte Daten für 'Zwei\nZeilen' nicht setzen"));
    // UTF-8 cannot carry half a surrogate pair: the name would come back as another.
    const QString half = QStringLiteral("Halb") + QChar(0xD800);
    QCOMPARE(raised([&] { registry.writeInteger(half, 1); }),
             QStringLiteral("Konnte Daten für '%1' nicht setzen").arg(half));
    // The same line break in a key path makes openKey return false instead of raising.
    QVERIFY(!registry.openKey(QStringLiteral("A\nB"), true));
    // Only the key that was created is in the file. None of the refused writes left a trace.
    QCOMPARE(readBytes(m_hive), Header + "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n");
}

// An empty "after" means that the file must stay byte for byte as it was, and an empty "error"
// that nothing was raised.
void TstRegistry::createKeyWritesTheWholeKeyOrNothing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("error");
    const QByteArray key = "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    QTest::newRow("no key yet") << Header
                                << Header + key + "\"Bold\"=dword:00000000\n\"Font\"=\"Courier\"\n"
                                << "";
    // The other copy's value wins: Bold stays 1 and no Font is added, so defaults cannot overwrite
    // settings stored in the meantime.
    QTest::newRow("there already, made by another copy")
        << Header + key + "\"Bold\"=dword:00000001\n"
        << QByteArray() << "";
    // The key exists through its child although it has no section of its own. That counts as
    // existing, so no defaults are written.
    QTest::newRow("there as the parent of another")
        << Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk\\Tiefer]\n"
        << QByteArray() << "";
    // The error names the first value of the list, the same text a single failed write gives.
    QTest::newRow("a hive that does not parse")
        << Header + key + "\"Bold\"=dword:000000000\n"
        << QByteArray() << "Konnte Daten für 'Bold' nicht setzen";
}

void TstRegistry::createKeyWritesTheWholeKeyOrNothing()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, error);
    writeBytes(m_hive, before);
    Settings registry(m_hive);
    // Software opens even when the file holds just the header. It fails only for the hive that
    // does not parse, and then no key is open.
    QVERIFY(registry.openKey(QStringLiteral("\\Software"), false) == error.isEmpty());
    QCOMPARE(raised([&] {
                 registry.createKey(QStringLiteral("Zeilwerk"),
                                    {{QStringLiteral("Bold"), 0},
                                     {QStringLiteral("Font"), QStringLiteral("Courier")}});
             }),
             error);
    // On success the key is left open as the current one, whether it was created now or was there
    // already.
    QCOMPARE(registry.currentPath(), error.isEmpty()
                                         ? QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Zeilwerk")
                                         : QString());
    QCOMPARE(readBytes(m_hive), after.isEmpty() ? before : after);
}

void TstRegistry::missingFileIsAnEmptyHiveAndFoldersAreCreated()
{
    const QString deep = m_dir->filePath(QStringLiteral("a/b/registry.reg"));
    Settings registry(deep);
    // The root and its Software key stand as on a fresh machine.
    QVERIFY(registry.keyExists(QStringLiteral("\\Software")));
    QVERIFY(!registry.keyExists(QStringLiteral("\\Software\\Zeilwerk")));
    QVERIFY(registry.openKey(QStringLiteral("\\Software"), false));
    QVERIFY(!registry.openKey(QStringLiteral("Zeilwerk"), false));
    // Looking up keys must not create anything. The folders and the file appear with the first
    // change.
    QVERIFY(!QFile::exists(deep));
    QVERIFY(registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), true));
    registry.writeInteger(QStringLiteral("Bold"), 0);
    QCOMPARE(readBytes(deep),
             Header + "\n[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n\"Bold\"=dword:00000000\n");
    QVERIFY(registry.keyExists(QStringLiteral("\\Software\\Zeilwerk")));
    // Nothing but the hive and its lock file is left beside it.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("a/b"))).entryList(QDir::Files),
             (QStringList{"registry.reg", "registry.reg.lock"}));
}

// Each row puts something at the hive's path that cannot be read as a hive. The user may still
// repair it by hand, so no call may replace it with defaults.
void TstRegistry::brokenHiveIsNeverWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");
    const QByteArray key = Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    QTest::newRow("dword of 9 digits") << key + "\"Bold\"=dword:000000000\n" << false;
    QTest::newRow("truncated") << key + "\"Font\"=\"MS" << false;
    QTest::newRow("NUL bytes") << key + QByteArray(16, '\0') << false;
    QTest::newRow("a folder") << QByteArray() << true;
    // 100 MB, made once here; the file is sparse, so it costs no disk.
    QTest::newRow("100 MB") << QByteArray("sparse") << false;
}

void TstRegistry::brokenHiveIsNeverWritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    if (folder) {
        QVERIFY(QDir().mkdir(m_hive));
    } else if (bytes == "sparse") {
        QFile file(m_hive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n") > 0);
        // The file starts as a valid hive and goes on with zeros far past the size limit. Leaving
        // this block closes it before it is read below.
        QVERIFY(file.resize(100 * 1000 * 1000));
    } else {
        writeBytes(m_hive, bytes);
    }
    const QByteArray before = folder ? QByteArray() : readBytes(m_hive);

    // What the first start does: look for the key, create it, write a default.
    Settings registry(m_hive);
    registry.setLazyWrite(false);
    QVERIFY(!registry.keyExists(QStringLiteral("\\Software\\Zeilwerk")));
    // Even with create asked for, the open fails. No key is then current, and the reads and writes
    // below behave as they do without a key.
    QVERIFY(!registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), true));
    QCOMPARE(raised([&] { registry.writeInteger(QStringLiteral("Bold"), 0); }),
             QStringLiteral("Konnte Daten für 'Bold' nicht setzen"));
    QCOMPARE(raised([&] { registry.readInteger(QStringLiteral("WordWrap")); }),
             QStringLiteral("Konnte Daten für 'WordWrap' nicht holen"));
    QCOMPARE(registry.readString(QStringLiteral("InitialDir")), QString());

    if (folder)
        QVERIFY(QFileInfo(m_hive).isDir());
    else
        QVERIFY(readBytes(m_hive) == before);
}

void TstRegistry::specialFileIsRefusedWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
}

// Opening a FIFO to read waits until someone opens it to write, and reading /dev/zero has no end.
// The store must see what kind of file it has before doing either.
void TstRegistry::specialFileIsRefusedWithoutWaiting()
{
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(m_hive);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_hive));
    struct stat before;
    // lstat looks at the link itself. stat would follow it to the device and not show that the
    // link had been replaced.
    QCOMPARE(::lstat(path.constData(), &before), 0);

    // In a process of its own: a store that waits on the file would hang this test.
    QProcess helper;
    helper.start(QStringLiteral(ZW_REGISTRY_HELPER), {"write", m_hive, "Font", "Courier"});
    QVERIFY(helper.waitForStarted());
    if (!helper.waitForFinished(20000)) {
        helper.kill();
        helper.waitForFinished();
        QFAIL("the store is still waiting on the file");
    }
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
             QStringLiteral("Konnte Daten für 'Font' nicht setzen"));
    QCOMPARE(helper.exitCode(), 1);
    struct stat after;
    QCOMPARE(::lstat(path.constData(), &after), 0);
    // The same inode and mode mean that no regular file was moved over the FIFO or the link.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    // QDir::System is needed for a FIFO or device to be listed at all. The list has no lock file
    // either, so the refusal comes before one is made.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"registry.reg"});
}

// The hive file could itself be written, but replacing it needs new files beside it. The folder
// forbids that, and the store must report it and not write over the old file in place.
void TstRegistry::folderWithoutWritePermission()
{
    const QString folder = m_dir->filePath(QStringLiteral("nur-lesen"));
    QVERIFY(QDir().mkdir(folder));
    const QString hive = folder + QStringLiteral("/registry.reg");
    const QByteArray before = Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    writeBytes(hive, before);

    QProcess helper;
    if (::geteuid() == 0) {
        // Root may write anywhere: the helper runs as nobody, who may read the
        // folder but not write to it.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        helper.setChildProcessModifier([] {
            // The order matters: after setuid the process may no longer change its groups. Exit
            // code 3 differs from the 1 expected below, so a failed switch is not taken for a
            // refused store.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    helper.start(QStringLiteral(ZW_REGISTRY_HELPER), {"write", hive, "Font", "Courier"});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
             QStringLiteral("Konnte Daten für 'Font' nicht setzen"));
    // Write permission is given back so that the temporary directory can be cleared.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readBytes(hive), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"registry.reg"});
}

void TstRegistry::fullDiskLeavesTheOldFile()
{
    // A file size limit stands in for a full disk: the write stops half-way.
    QByteArray before = Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    // The 200 lines with the header and key come to 6566 bytes, well over the 4096 allowed below,
    // so the rewritten hive cannot be completed.
    for (int i = 0; i < 200; ++i)
        before += "\"Wert" + QByteArray::number(i) + "\"=\"" + QByteArray(20, 'x') + "\"\n";
    writeBytes(m_hive, before);
    QProcess helper;
    helper.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The ignored signal and the limit both survive the start of the helper program. With the
        // signal ignored, a write past the limit returns an error that the store can handle.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    helper.start(QStringLiteral(ZW_REGISTRY_HELPER), {"write", m_hive, "Font", "Courier"});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(),
             QStringLiteral("Konnte Daten für 'Font' nicht setzen"));
    QCOMPARE(helper.exitCode(), 1);
    QVERIFY(readBytes(m_hive) == before);
    // The unfinished temporary file is gone. The lock file stays, as after a successful store.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"registry.reg", "registry.reg.lock"}));
}

// A write killed half-way (here by the file-size signal) leaves its
// temporary file; the next store removes it, and only it.
void TstRegistry::killedWriteIsClearedByTheNext()
{
    QByteArray before = Header + "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";
    for (int i = 0; i < 200; ++i)
        before += "\"Wert" + QByteArray::number(i) + "\"=\"" + QByteArray(20, 'x') + "\"\n";
    writeBytes(m_hive, before);
    // Its name begins like the hive's, so clearing files by that prefix alone would delete it.
    writeBytes(m_hive + QStringLiteral(".backup"), before); // the user's own copy
    QProcess helper;
    helper.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_DFL);
        // The limit is the same as in the test before, but with its default action the signal ends
        // the process in the middle of the write, before it can clean up.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    helper.start(QStringLiteral(ZW_REGISTRY_HELPER), {"write", m_hive, "Font", "Courier"});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QVERIFY(readBytes(m_hive) == before);
    // The four are the hive, the user's backup, the lock file and the temporary file the killed
    // store left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 4);

    // This process has no size limit, so its store completes. The killed helper's lock file is
    // still there and must not block it.
    Settings settings(m_hive);
    QVERIFY(settings.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    settings.writeString(QStringLiteral("Font"), QStringLiteral("Courier"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{"registry.reg", "registry.reg.backup", "registry.reg.lock"}));
}

// Neither the hive nor its key exists at the start, so the two helpers also compete to create
// them.
void TstRegistry::twoCopiesStoringAtOnceNeverTearTheFile()
{
    constexpr int Stores = 1000;
    QProcess first, second;
    first.start(QStringLiteral(ZW_REGISTRY_HELPER),
                {"store", m_hive, "1", QString::number(Stores)});
    second.start(QStringLiteral(ZW_REGISTRY_HELPER),
                 {"store", m_hive, "2", QString::number(Stores)});
    QVERIFY(first.waitForStarted() && second.waitForStarted());

    // Whatever a reader finds meanwhile is a whole file, from one copy or the other.
    int reads = 0;
    while (first.state() != QProcess::NotRunning || second.state() != QProcess::NotRunning) {
        const QByteArray bytes = readBytes(m_hive);
        // Until the first store there is nothing to read, and an empty result is passed over.
        if (!bytes.isEmpty()) {
            ++reads;
            zw::HiveError error;
            QVERIFY2(zw::parseHive(bytes, &error), qPrintable(error.reason));
        }
        // No event loop runs here, so these waits are also what lets each QProcess notice that its
        // program has ended. Without them the loop would not finish.
        first.waitForFinished(1);
        second.waitForFinished(1);
    }
    // Without a single read the loop above would have proved nothing.
    QVERIFY(reads > 0);
    QCOMPARE(first.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    Settings registry(m_hive);
    QVERIFY(registry.openKey(QStringLiteral("\\Software\\Zeilwerk"), false));
    const QString font = registry.readString(QStringLiteral("Font"));
    // Both copies write Font and FontSize, so either copy's value may be the last.
    QVERIFY2(font == QLatin1String("Kopie 1") || font == QLatin1String("Kopie 2"),
             qPrintable(font));
    const qint32 size = registry.readInteger(QStringLiteral("FontSize"));
    QVERIFY(size == 1 || size == 2);
    // Each copy's own counter holds its last store: no write was lost to the other copy.
    QCOMPARE(registry.readInteger(QStringLiteral("Zähler1")), Stores - 1);
    // The counters start at 0, so the last of 1000 stores leaves 999.
    QCOMPARE(registry.readInteger(QStringLiteral("Zähler2")), Stores - 1);
}

// The tests need no window system, so they run under a QCoreApplication.
QTEST_GUILESS_MAIN(TstRegistry)
#include "tst_registry.moc"
