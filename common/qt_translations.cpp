/*
 * Loads two of Qt's catalogues for Russian, trying the program's own folder before Qt's, and
 * installs each one found. The result speaks for qtbase alone: a missing qtserialport still gives
 * true.
 */
#include "common/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qt_translations {

bool installRussian(QCoreApplication& app) {
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    bool base = false;
    for (const char* catalogue : {"qtbase", "qtserialport"}) {
        // Must outlive this call, as Qt looks texts up in it later; the application owns it unless
        // nothing was loaded.
        auto* translator = new QTranslator(&app);
        bool loaded = false;
        for (const QString& folder : folders) {
            loaded = translator->load(QLocale(QLocale::Russian, QLocale::Russia),
                                      QString::fromLatin1(catalogue), QStringLiteral("_"), folder);
            if (loaded)
                break;
        }
        if (loaded)
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
        if (QByteArrayView(catalogue) == "qtbase")
            base = loaded;
    }
    return base;
}

} // namespace qt_translations
