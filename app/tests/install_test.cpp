// `cmake --install` puts the program where a Linux desktop finds it: the
// executable, its desktop entry, its icons in the hicolor theme and the file
// type of part bases.
#include "app/common/appicon.h"
#include "app/shell/startup.h"
#include "platform/ini.h"
#include "platform/testsupport/translators.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QString readText(const QString &path)
{
    // Opens read-only and decodes as UTF-8; a file that cannot be opened reads as an empty string,
    // so the contains() checks on it fail instead of stopping the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The keys of the "[Desktop Entry]" group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // Lines are split on '\n' alone. A line that opens with '[' switches collection on only for
    // the "[Desktop Entry]" group and off for any other group, so keys of later action groups are
    // never taken.
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString &line : readText(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // A line needs an '=' past its first character to count as a key; lines without one, or
        // starting with it, are skipped. A repeated key keeps its last value, because QMap::insert
        // replaces it.
        const int eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// Installs the build into a fresh temporary prefix with the cmake the build names (KV_CMAKE and
// KV_BUILD_DIR expand to string literals), then checks each installed file by its path under that
// prefix.
TEST(Install, ProgramDesktopEntryIconsAndPartBaseType)
{
    QTemporaryDir prefix;
    QProcess p;
    p.start(QStringLiteral(KV_CMAKE), {QStringLiteral("--install"), QStringLiteral(KV_BUILD_DIR), QStringLiteral("--prefix"),
                                       prefix.path()});
    // Gives the install up to 120000 ms, two minutes; a timeout ends the test before any path is
    // checked.
    ASSERT_TRUE(p.waitForFinished(120000));
    // On a non-zero exit, cmake's error output is printed with the failure.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // root ends in '/', so each relative path below is joined to it directly.
    const QString root = prefix.path() + QStringLiteral("/");

    const QFileInfo exe(root + QStringLiteral("bin/korvalt"));
    ASSERT_TRUE(exe.isExecutable());
    QProcess version;
    // Runs the installed binary itself, not the build's, so a wrong install of the executable
    // shows here.
    version.start(exe.filePath(), {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(10000));
    // Trimmed, so a trailing newline from the program does not matter.
    EXPECT_EQ(QString::fromUtf8(version.readAllStandardOutput()).trimmed(), kv::VersionText());

    const QMap<QString, QString> entry = desktopEntry(root + QStringLiteral("share/applications/korvalt.desktop"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("korvalt %F"));   // found through PATH
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("korvalt"));
    EXPECT_EQ(entry.value(QStringLiteral("Name[ru]")), QStringLiteral("Раскрой листового материала"));
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("korvalt"));
    // The desktop entry format requires list values to end with ';'; only the ending is checked,
    // not which categories are named.
    EXPECT_TRUE(entry.value(QStringLiteral("Categories")).endsWith(QLatin1Char(';')));
    // Must match the mime-type the shared-mime package below declares, so that part-base files
    // open with the program.
    EXPECT_EQ(entry.value(QStringLiteral("MimeType")), QStringLiteral("application/x-korvalt-partbase;"));
    // The desktop's own checker finds nothing to say (desktop-file-utils, when installed).
    if (const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")); !validator.isEmpty()) {
        QProcess check;
        check.start(validator, {root + QStringLiteral("share/applications/korvalt.desktop")});
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0);
        // Standard output and standard error together must be empty, so even a warning, with exit
        // code 0, fails the test.
        EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed(), QString());
    }

    // Every size of the theme holds the picture the program draws.
    for (int s : kv::kIconSizes) {
        // %1 appears twice and arg() fills both: for s = 48 the path is
        // ".../48x48/apps/korvalt.png".
        const QImage icon(root + QStringLiteral("share/icons/hicolor/%1x%1/apps/korvalt.png").arg(s));
        ASSERT_FALSE(icon.isNull()) << s;
        EXPECT_EQ(icon.size(), QSize(s, s));
        // Both images go through ARGB32 first, so the compared pixels do not depend on the format
        // the PNG was saved in.
        EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), kv::KorvaltIconImage(s).convertToFormat(QImage::Format_ARGB32))
            << s;
    }
    const QString mime = readText(root + QStringLiteral("share/mime/packages/korvalt.xml"));
    EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"application/x-korvalt-partbase\">")));
    // The glob ties the *.kdx extension to the type named in the desktop entry's MimeType.
    EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.kdx\"/>")));
}

TEST(Install, TheWindowsCarryTheIconOfTheDesktopEntry)
{
    QTemporaryDir tmp;
    kv::StartOptions opt;
    // An empty temporary folder as the program's root, so nothing a real installation holds feeds
    // the run.
    opt.root = tmp.path();
    bool ran = false;
    // The checks run inside this callback while RunApplication is in progress; ran proves it was
    // called.
    opt.instead = [&](TMainForm &) {
        ran = true;
        // Must equal the desktop file's name and its StartupWMClass, which is how the desktop
        // links the running windows to the entry and its icon.
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("korvalt"));
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        // The window icon at 48 pixels must be the very picture installed in the hicolor theme.
        EXPECT_EQ(QApplication::windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
                  kv::KorvaltIconImage(48).convertToFormat(QImage::Format_ARGB32));
    };
    EXPECT_EQ(kv::RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt), 0);
    EXPECT_TRUE(ran);
}

// Qt's own texts (file dialogs, edit menus) are Russian while the program
// runs, from Debian's translations; without them it runs in Qt's English.
TEST(Install, QtsOwnTextsInTheProgramsLanguage)
{
    // Held to the end of the test, around the run of the program.
    const kv::test::ScopedUntranslated byTheProgramAlone;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QTemporaryDir none;
    QTranslator missing;
    // A folder without Qt's catalogue: loading must report failure, the case in which the program
    // stays in Qt's English.
    EXPECT_FALSE(kv::LoadQtTranslation(missing, none.path()));
    // Skipped rather than failed when the system has no Russian catalogue of qtbase.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm"))) GTEST_SKIP() << "qt6-translations-l10n is not installed";
    const QString english = QStringLiteral("File &name:");
    kv::StartOptions opt;
    opt.root = none.path();
    bool ran = false;
    opt.instead = [&](TMainForm &) {
        ran = true;
        // The non-native dialog builds Qt's own widgets, so its label can be found by object name
        // and read.
        QFileDialog d(nullptr, QString(), none.path());
        d.setOption(QFileDialog::DontUseNativeDialog);
        auto *label = d.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("&Имя файла:"));
    };
    // After the run the English text must come back for the rest of the test process, which shows
    // the translator is removed with the program.
    EXPECT_EQ(kv::RunApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()), opt), 0);
    EXPECT_TRUE(ran);
    // Gone with the program: the other windows of the test process stay as they were.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), english);
}

} // namespace
