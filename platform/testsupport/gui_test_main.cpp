// Test main for suites that need widgets: a QApplication on the offscreen
// platform, with the project's font set so text measures the same everywhere,
// and the Russian translators the program installs at start-up, so Qt's own
// dialogs run with the texts the user has.
#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KV_FONTS_CONF
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", KV_FONTS_CONF);
#endif
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_NUMERIC, "C");
    // As the program's start-up (app/shell/startup.cpp): Qt's texts from the
    // system's translations; the program's own where the suite carries them.
    // Named, so a test can take them out for a while (translators.h).
    auto *qtTexts = new QTranslator(&app);
    qtTexts->setObjectName(QStringLiteral("kvTestTranslator"));
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        std::fprintf(stderr, "qtbase_ru.qm is missing: Qt's dialogs run in English\n");
    auto *ownTexts = new QTranslator(&app);
    ownTexts->setObjectName(QStringLiteral("kvTestTranslator"));
    if (ownTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("korvalt"), QStringLiteral("_"),
                       QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(ownTexts);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
