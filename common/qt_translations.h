// Qt's own texts (standard buttons, file dialogs, serial port errors) in Russian,
// the language of the whole program, whatever the system's language.
#pragma once

class QCoreApplication;

namespace qt_translations {

// Loads Qt's Russian catalogues from the program's folder "translations" (where a
// Windows installation keeps them) or from Qt's own translations folder. Returns
// false when the base catalogue was found nowhere; Qt's texts then stay English.
bool installRussian(QCoreApplication& app);

} // namespace qt_translations
