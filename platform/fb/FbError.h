#pragma once
// The error every call of the data-access layer raises: the server's message (already
// converted from the connection's code page) and its codes.

#include <QString>

#include <stdexcept>

namespace zfb {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, long gdsCode = 0, int sqlCode = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_gdsCode(gdsCode), m_sqlCode(sqlCode) {}
    // The text to show and log (UTF-16, readable Cyrillic).
    const QString& message() const { return m_message; }
    // The first status code of the server (isc_... number), 0 for errors of this layer.
    long gdsCode() const { return m_gdsCode; }
    // The SQLCODE the server maps the status to (0 when unknown).
    int sqlCode() const { return m_sqlCode; }

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
};

// Raised by a dataset event handler to cancel the operation silently (no message).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

}  // namespace zfb
