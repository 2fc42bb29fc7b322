#pragma once
// The error every call of the data-access layer raises: the server's message (already
// converted from the connection's code page) and its codes.

#include <QString>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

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
    // Every status code of the server's answer, the first one included (empty for errors
    // of this layer).
    const std::vector<long>& codes() const { return m_codes; }
    void setCodes(std::vector<long> codes) { m_codes = std::move(codes); }
    bool hasCode(long code) const { return code == m_gdsCode || std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end(); }
    // The embedded engine of another process has the database file open (isc_already_opened):
    // a file is shared only through a server.
    static constexpr long kAlreadyOpened = 335545107L;

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
    std::vector<long> m_codes;
};

// Raised by a dataset event handler to cancel the operation silently (no message).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

// The text of a failure to show and log: a data-layer error's message, otherwise what().
QString errorText(const std::exception& e);

}  // namespace zfb
