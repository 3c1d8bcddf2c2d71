#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int bindLoopback(int& boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, (sockaddr*)&address, sizeof(address)) != 0 ||
        ::getsockname(fd, (sockaddr*)&address, &length) != 0)
    {
        ::close(fd);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

// Waits up to the given time for the socket to become readable; false when stopping or on error.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // poll returns 0 on time-out and -1 on error, so only a positive count means readable.
    return ::poll(&p, 1, timeoutMs) > 0;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = bindLoopback(port);
    // When bind or listen fails, no thread starts and port may stay 0, so requests to url() get no
    // answer.
    if (listener >= 0 && ::listen(listener, 8) == 0)
        thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Set before the join, because the serve loop, the header read and the stall loop all poll
    // this flag every 20 ms.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        ::close(listener);
}

juce::String LoopbackHttpServer::url(const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String(port) + path;
}

void LoopbackHttpServer::respond(int newStatus, const juce::String& newBody)
{
    respondWithBytes(newStatus, juce::MemoryBlock(newBody.toRawUTF8(), newBody.getNumBytesAsUTF8()));
}

void LoopbackHttpServer::respondWithBytes(int newStatus, juce::MemoryBlock newBody)
{
    const std::lock_guard<std::mutex> lock(mutex);
    status = newStatus;
    body = std::move(newBody);
}

void LoopbackHttpServer::stall()
{
    stalling = true;
}

void LoopbackHttpServer::release()
{
    stalling = false;
}

juce::String LoopbackHttpServer::getLastRequest()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return lastRequest;
}

juce::String LoopbackHttpServer::closedPortUrl()
{
    // Binds a port and closes it at once, so the port was just free and now has no listener,
    // unless something else takes it in the meantime.
    int closedPort = 0;
    const int fd = bindLoopback(closedPort);
    if (fd >= 0)
        ::close(fd);
    return "http://127.0.0.1:" + juce::String(closedPort) + "/update.json";
}

void LoopbackHttpServer::serve()
{
    while (!stopping)
    {
        if (!waitReadable(listener, 20))
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::answer(int client)
{
    juce::String request;
    char buffer[4096];
    // Reads until the blank line that ends the headers or until 65536 characters, whichever comes
    // first; a request body is never read, and a client that closes or fails before then gets no
    // answer.
    while (!stopping && !request.contains("\r\n\r\n") && request.length() < 65536)
    {
        if (!waitReadable(client, 20))
            continue;
        const auto got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request += juce::String::fromUTF8(buffer, (int)got);
    }
    // Counted once the headers are in, even when the answer is then stalled, which lets the tests
    // see that a request arrived.
    ++requests;

    juce::MemoryBlock reply;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        lastRequest = request;
        // The reply is built under the lock before any stall, so a respond() during a stall
        // changes only later answers; a body "1.0.1;a;b" gives Content-Length 9.
        const juce::String head =
            "HTTP/1.1 " + juce::String(status) + " Status\r\nContent-Type: text/plain\r\n" +
            "Content-Length: " + juce::String((juce::int64)body.getSize()) + "\r\nConnection: close\r\n\r\n";
        reply.append(head.toRawUTF8(), head.getNumBytesAsUTF8());
        reply.append(body.getData(), body.getSize());
    }

    // A stalled answer: keep the connection, say nothing. Reading what the client may still send
    // keeps its side from blocking.
    while (stalling && !stopping)
        if (waitReadable(client, 20) && ::recv(client, buffer, sizeof(buffer), 0) <= 0)
            break;
    if (stopping)
        return;

    // Loops because send may take only part of the buffer; MSG_NOSIGNAL makes a write to a closed
    // connection return an error instead of raising SIGPIPE.
    for (size_t sent = 0; sent < reply.getSize() && !stopping;)
    {
        const auto n =
            ::send(client, (const char*)reply.getData() + sent, reply.getSize() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += (size_t)n;
    }
}

void clearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}
