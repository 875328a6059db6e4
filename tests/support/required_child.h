// Looks up a child that a window test goes on to use: one that is missing, or of another
// type, fails the test with its name instead of crashing it on a null pointer.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string>

// GoogleTest reports it as the failure of the test that looked the child up, and goes on
// with the next test.
class MissingChild : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The child of parent of type T named name (any of type T for an empty name).
template <class T = QWidget> T* requiredChild(const QObject* parent, const QString& name = {}) {
    T* found = parent->findChild<T*>(name);
    if (!found)
        throw MissingChild(std::string("no ") + T::staticMetaObject.className() +
                           (name.isEmpty() ? std::string() : " named " + name.toStdString()) +
                           " in " + parent->metaObject()->className());
    return found;
}
