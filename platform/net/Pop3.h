#pragma once
// A POP3 mailbox session (libcurl): list, retrieve, mark for deletion, sign off.

#include "platform/net/Net.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace znet {

struct Pop3Server {
    std::string host;
    int port = 110;
    bool implicitTls = false;  // POP3S: TLS from the first byte
    std::string login;
    std::string password;  // goes to libcurl only
    ConnectionOptions connection = ConnectionOptions::fromEnvironment();
    // Larger messages are refused.
    std::size_t maxMessageBytes = 256u * 1024u * 1024u;
};

// One connection for the life of the object. The server deletes the marked messages only
// at the orderly sign-off (signOff); destroying the session without it drops the
// connection, and the server keeps every message.
class Pop3Session {
public:
    explicit Pop3Session(Pop3Server server);
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects (first call) and lists the mailbox: the message numbers, in order.
    bool list(std::vector<int>* numbers, Error* error);
    // The whole message with that number.
    bool retrieve(int number, std::string* message, Error* error);
    // DELE: the message goes at the sign-off.
    bool markForDeletion(int number, Error* error);
    // QUIT: ends the session; the server carries out the deletions now.
    void signOff();

private:
    bool prepare(const std::string& path, Error* error);
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace znet
