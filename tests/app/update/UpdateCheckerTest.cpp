/*
 * Drives the update checker against the loopback HTTP server. Each test sets the server's answer,
 * starts a check and pumps the checker's messages on the test thread until the recording observer
 * holds a result. The observer turns each of its three callbacks into a Result, so a single
 * comparison covers kind, text and both download addresses. Proxy variables are cleared first so
 * that requests reach the server. The cases cover what a served document says, answers that are no
 * document, addresses that are not web addresses, a stalled server, destruction mid-download, a
 * second start while one runs, and the order of queued messages.
 */
#include "app/update/UpdateChecker.h"
#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// One delivered callback. Fields the callback has no value for stay empty, and a default Result of
// kind none stands for no result at all.
struct Result
{
    enum Kind
    {
        none,
        failed,
        latest,
        newVersion
    };

    Result(Kind kind = none, const juce::String& text = {}, const juce::String& windowsUrl = {},
           const juce::String& macUrl = {})
        : kind(kind), text(text), windowsUrl(windowsUrl), macUrl(macUrl)
    {
    }

    Kind kind;
    juce::String text, windowsUrl, macUrl;
};

class RecordingObserver : public UpdateCheckerObserver
{
public:
    void updateCheckFailed(const juce::String& text) override { results.push_back({Result::failed, text}); }
    void updateIsLatest() override { results.push_back({Result::latest}); }
    void newVersionAvailable(const juce::String& version, const juce::String& windowsUrl,
                             const juce::String& macUrl) override
    {
        results.push_back({Result::newVersion, version, windowsUrl, macUrl});
    }

    std::vector<Result> results;
};

// The version the checker is told is running; the cases below expect a document's 1.0.0 to equal
// it, 1.0.1 to be newer and 0.9.9 to be older.
constexpr int runningVersion = 65536; // 1.0.0

class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override { clearProxyEnvironment(); }

    // Address, running version, product name and observer are all set before startCheck; the
    // product name is what the JSON entries' names are matched against.
    void prepare(UpdateChecker& checker, const juce::String& url)
    {
        checker.setUpdateUrl(url);
        checker.setRunningVersion(runningVersion);
        checker.setProductName("Tonverra");
        checker.setObserver(&observer);
    }

    // Plays the message thread's timer until a result arrives or the time is up.
    Result waitForResult(UpdateChecker& checker, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        // Results reach the observer only when dispatchMessages runs on this thread, so the loop
        // keeps pumping until one arrives; after the limit an empty Result of kind none is
        // returned.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (observer.results.empty() && std::chrono::steady_clock::now() < end)
        {
            checker.dispatchMessages();
            juce::Thread::sleep(5);
        }
        return observer.results.empty() ? Result{} : observer.results.back();
    }

    Result check(const juce::String& url)
    {
        // A fresh checker for each call, destroyed on return once its result has come.
        UpdateChecker checker;
        prepare(checker, url);
        EXPECT_TRUE(checker.startCheck());
        return waitForResult(checker);
    }

    LoopbackHttpServer server;
    RecordingObserver observer;
};

TEST_F(UpdateCheckerTest, reportsWhatTheServedDocumentSays)
{
    const struct
    {
        const char* name;
        juce::String document;
        Result expected;
    } cases[] = {
        {"newer legacy", "1.0.1;a;b", {Result::newVersion, "1.0.1", "a", "b"}},
        {"same legacy", "1.0.0;a;b", {Result::latest}},
        {"older", "0.9.9;a;b", {Result::failed, "Latest version: 0.9.9 is less than current version"}},
        {"JSON entry in upper case",
         R"({"products":[{"name":"other","version":"9.0.0"},{"name":"TONVERRA","version":"2.0.0",)"
         R"("download-win":"https://w.example/t.exe","download-mac":"https://m.example/t.dmg"}]})",
         {Result::newVersion, "2.0.0", "https://w.example/t.exe", "https://m.example/t.dmg"}},
        {"JSON without entry",
         R"({"products":[{"name":"other","version":"9.0.0"}]})",
         {Result::failed, "Could not fetch information about updates from server"}},
        {"JSON without products",
         R"({"version":"9.0.0"})",
         {Result::failed, "Could not fetch information about updates from server"}},
        {"two-part version", "1.2;a;b", {Result::failed, "Could not parse version: 1.2"}},
        {"four-part version", "1.2.3.4;a;b", {Result::failed, "Could not parse version: 1.2.3.4"}},
        {"version 0.0.0", "0.0.0;a;b", {Result::failed, "Could not parse version: 0.0.0"}},
        {"40 characters of nothing",
         "This text has forty characters, honestly",
         {Result::failed, "Could not parse: \"This text has forty chara...\""}},
        {"25 characters of nothing",
         "Exactly twenty-five chars",
         {Result::failed, "Could not parse: \"Exactly twenty-five chars\""}},
        {"malformed JSON",
         R"({"products":[{"name":"Tonverra","version":"2.0.0"})",
         {Result::failed, "Could not parse: \"{\"products\":[{\"name\":\"Ton...\""}},
    };
    // The server answers every case with status 200 and the case's document, and each check must
    // deliver exactly one callback.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.respond(200, c.document);
        observer.results.clear();
        const auto result = check(server.url());
        ASSERT_EQ(observer.results.size(), 1u);
        EXPECT_EQ(result.kind, c.expected.kind);
        EXPECT_EQ(result.text, c.expected.text);
        EXPECT_EQ(result.windowsUrl, c.expected.windowsUrl);
        EXPECT_EQ(result.macUrl, c.expected.macUrl);
    }
    // The last request shows that the checker sent a plain GET for the path of the URL.
    EXPECT_TRUE(server.getLastRequest().startsWith("GET /update.json HTTP/1.1\r\n"));
}

TEST_F(UpdateCheckerTest, everyAnswerThatIsNoDocumentIsADownloadFailure)
{
    // One byte past TextDownload's limit, so the size alone decides the outcome, not the content.
    juce::MemoryBlock huge((size_t)TextDownload::maxBytes + 1, false);
    huge.fillWith('1');

    const auto failure = [this](const juce::String& url)
    {
        return "Could not download version file: " + url;
    };
    const struct
    {
        const char* name;
        int status;
        juce::MemoryBlock body;
    } answers[] = {
        {"not found", 404, juce::MemoryBlock("1.0.1;a;b", 9)},
        {"server error", 500, juce::MemoryBlock("1.0.1;a;b", 9)},
        {"redirect without a place", 302, juce::MemoryBlock("1.0.1;a;b", 9)},
        {"empty document", 200, {}},
        {"document past the size limit", 200, huge},
    };
    // Whatever the status or size, each answer fails with the same text naming the URL, as does a
    // port where nothing listens.
    for (const auto& a : answers)
    {
        SCOPED_TRACE(a.name);
        server.respondWithBytes(a.status, a.body);
        observer.results.clear();
        const auto result = check(server.url());
        EXPECT_EQ(result.kind, Result::failed);
        EXPECT_EQ(result.text, failure(server.url()));
    }

    observer.results.clear();
    const auto closed = LoopbackHttpServer::closedPortUrl();
    EXPECT_EQ(check(closed).text, failure(closed));
}

TEST_F(UpdateCheckerTest, fetchesOnlyWebAddresses)
{
    const char* addresses[] = {"", "file:///etc/hostname", "ftp://127.0.0.1/update.json", "update.json",
                               "http://"};
    for (const auto* address : addresses)
    {
        observer.results.clear();
        // None of these addresses is well formed for the checker, so no request reaches the server
        // and the count stays 0 after all five.
        const auto result = check(address);
        EXPECT_EQ(result.kind, Result::failed) << address;
        EXPECT_EQ(result.text, juce::String("Update URL is not well formed: ") + address);
    }
    EXPECT_EQ(server.getRequestCount(), 0);
}

TEST_F(UpdateCheckerTest, aStalledServerEndsInADownloadFailure)
{
    // The server holds the connection without answering; the check must still end by itself within
    // waitForResult's 60 s and report a download failure.
    server.stall();
    const auto result = check(server.url());
    EXPECT_EQ(result.kind, Result::failed);
    EXPECT_EQ(result.text, "Could not download version file: " + server.url());
}

TEST_F(UpdateCheckerTest, destroyingTheCheckerDoesNotWaitOutAHangingDownload)
{
    server.stall();
    const auto start = std::chrono::steady_clock::now();
    {
        UpdateChecker checker;
        prepare(checker, server.url());
        ASSERT_TRUE(checker.startCheck());
        // Waits for the request to arrive, so the checker is mid-download when its scope ends.
        while (server.getRequestCount() == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            juce::Thread::sleep(5);
        ASSERT_EQ(server.getRequestCount(), 1);
    }
    // The download itself would give up only after its 10 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The checker was destroyed before any dispatch, so nothing was delivered.
    EXPECT_TRUE(observer.results.empty());
}

TEST_F(UpdateCheckerTest, aSecondCheckStartsOnlyOnceTheFirstHasItsResult)
{
    server.respond(200, "1.0.1;a;b");
    server.stall();

    UpdateChecker checker;
    prepare(checker, server.url());
    ASSERT_TRUE(checker.startCheck());
    // While the first check is still running, a second start is refused.
    EXPECT_FALSE(checker.startCheck());

    // Releasing lets the held reply go out with the body set before the stall, which names 1.0.1.
    server.release();
    EXPECT_EQ(waitForResult(checker).kind, Result::newVersion);

    // Restarted straight from the delivery, the same thread object runs the next check.
    server.respond(200, "1.0.0;a;b");
    observer.results.clear();
    ASSERT_TRUE(checker.startCheck());
    EXPECT_EQ(waitForResult(checker).kind, Result::latest);
    EXPECT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(server.getRequestCount(), 2);
}

TEST(UpdateCheckerMessages, areDeliveredNewestFirstAndDroppedOnceTheThreadIsToldToExit)
{
    RecordingObserver observer;
    UpdateChecker checker;
    // Two messages posted before any dispatch come out newest first: the latest-version message,
    // then the failure.
    checker.postMessage(std::make_unique<UpdateCheckerFailedMessage>(&observer, "first"));
    checker.postMessage(std::make_unique<UpdateCheckerLatestMessage>(&observer));
    checker.dispatchMessages();
    ASSERT_EQ(observer.results.size(), 2u);
    EXPECT_EQ(observer.results[0].kind, Result::latest);
    EXPECT_EQ(observer.results[1].text, "first");

    // Once the thread is told to exit, a posted message is dropped, so the count stays at 2.
    checker.signalThreadShouldExit();
    checker.postMessage(std::make_unique<UpdateCheckerLatestMessage>(&observer));
    checker.dispatchMessages();
    EXPECT_EQ(observer.results.size(), 2u);
}
} // namespace
