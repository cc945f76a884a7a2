/*
 * Runs the HTTP client against loopback servers and checks what is sent, what comes back and how a
 * request can end. A request is created, configured and sent, and its completion is delivered when
 * the engine is stepped, so a test can hold it in the queue by not stepping. Handlers run on
 * server threads, so what they record is shared through a mutex or an atomic. Raw socket servers
 * produce malformed or broken replies that a regular server would not. TLS trust, the response
 * cache, hidden credentials in the log and blocking transfers on other threads follow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "platform/engine/Errors.h"
#include "platform/engine/WorkerPool.h"
#include "platform/net/CertificateAuthority.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/settings/Settings.h"

namespace {

using http::Method;
using http::Request;
using http::State;
using net_test::HttpTest;
using net_test::RawServer;
using net_test::StepUntil;

using SteadyClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort the limits checked with it.
// The result is fractional: 1500 ms gives 1.5.
double SecondsSince(SteadyClock::time_point _start) {
    return std::chrono::duration<double>(SteadyClock::now() - _start).count();
}

// Adds nothing of its own; the server, engine, log, callback count and the Run and Get helpers
// used by its tests are inherited.
class HttpClientTest : public HttpTest {};

// --- what goes out ------------------------------------------------------------------------

TEST_F(HttpClientTest, HeadersAndFormFieldsArriveInTheOrderAdded) {
    std::mutex mutex;
    std::string seen;  // the request as it came over the wire
    RawServer raw([&](int _socket, const std::string& _request) {
        {
            // The request is recorded before the reply goes out, so it is in place by the time the
            // client can finish.
            std::lock_guard lock(mutex);
            seen = _request;
        }
        // Content-Length matches the two bytes of "ok", and Connection: close announces that the
        // socket ends after this reply.
        RawServer::Write(_socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        return RawServer::Ending::Close;
    });

    auto request = Request::Create(Method::Post, raw.Url("/form"));
    request->AddHeader("passport", "");  // before the first sign-in: sent, empty
    request->AddHeader("X-Tag", "one");
    request->AddHeader("X-Other", "between");
    request->AddHeader("X-Tag", "two");
    request->AddField("device", "id 1");
    request->AddField("title", "a&b=c");
    request->AddField("score", "1");
    request->AddField("name", "\xC3\xA9t\xC3\xA9");
    Run(request);

    ASSERT_EQ(request->GetState(), State::Finished);
    EXPECT_EQ(callbacks, 1);
    std::lock_guard lock(mutex);
    // rfind with position 0 is a prefix test: it gives 0 if the text starts with the line and npos
    // otherwise.
    EXPECT_EQ(seen.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << seen;
    // The leading line break ties the match to the start of a header line. The search stops at the
    // colon, so it does not matter whether a space follows before the empty value.
    size_t passport = seen.find("\r\npassport:");
    size_t one = seen.find("\r\nX-Tag: one\r\n");
    size_t between = seen.find("\r\nX-Other: between\r\n");
    size_t two = seen.find("\r\nX-Tag: two\r\n");
    ASSERT_NE(passport, std::string::npos) << seen;
    // npos is the largest size_t, so a missing last header would pass EXPECT_LT(between, two);
    // this check rules that out.
    ASSERT_NE(two, std::string::npos) << seen;
    EXPECT_LT(passport, one);
    EXPECT_LT(one, between);
    EXPECT_LT(between, two);
    EXPECT_NE(seen.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << seen;
    // Skips the four characters of the blank line that separates the headers from the body.
    std::string body = seen.substr(seen.find("\r\n\r\n") + 4);
    // Form encoding turns the space into +, & into %26 and = into %3D, so a value cannot be taken
    // for a separator. The accented letter is two UTF-8 bytes, C3 A9, and each is escaped by
    // itself.
    EXPECT_EQ(body, "device=id+1&title=a%26b%3Dc&score=1&name=%C3%A9t%C3%A9");
}

TEST_F(HttpClientTest, EachMethodArrivesWithItsRawBody) {
    struct Case {
        Method Verb;
        const char* Name;
        bool WithBody;
    };
    const std::vector<Case> cases = {{Method::Get, "GET", false},    {Method::Head, "HEAD", false},
                                     {Method::Post, "POST", true},   {Method::Put, "PUT", true},
                                     {Method::Patch, "PATCH", true}, {Method::Delete, "DELETE", true}};
    std::mutex mutex;
    std::string method, body, contentType;
    auto record = [&](const httplib::Request& _request, httplib::Response& _response) {
        std::lock_guard lock(mutex);
        method = _request.method;
        body = _request.body;
        contentType = _request.get_header_value("Content-Type");
        _response.set_content("done", "text/plain");
    };
    // HEAD has no registration of its own because cpp-httplib passes HEAD requests to the Get
    // handlers.
    server->Get("/any", record);
    server->Post("/any", record);
    server->Put("/any", record);
    server->Patch("/any", record);
    server->Delete("/any", record);
    server.Start();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto request = Request::Create(c.Verb, server.Url("/any"));
        if (c.WithBody) request->SetRawBody(R"({"a":1})", "application/json");
        Run(request);
        ASSERT_EQ(request->GetState(), State::Finished);
        EXPECT_EQ(request->GetResponse()->StatusCode, 200);
        // A HEAD reply carries headers without a body, so the "done" set by the handler must not
        // show up here.
        EXPECT_EQ(request->GetResponse()->Body, c.Verb == Method::Head ? "" : "done");
        // Taken only after Run: the handler needs the same mutex to answer, so holding it during
        // the transfer would stall the request.
        std::lock_guard lock(mutex);
        EXPECT_EQ(method, c.Name);
        EXPECT_EQ(body, c.WithBody ? R"({"a":1})" : "");
        if (c.WithBody) {
            EXPECT_EQ(contentType, "application/json");
        }
    }
}

TEST_F(HttpClientTest, SendRejectsWhatCannotBeSent) {
    server.Start();
    // A path alone names no scheme or host to connect to.
    auto relative = Request::Create(Method::Get, "/api/login");
    EXPECT_THROW(relative->Send(), engine::PreconditionError);
    auto otherScheme = Request::Create(Method::Get, "file:///etc/passwd");
    EXPECT_THROW(otherScheme->Send(), engine::PreconditionError);
    auto getWithForm = Request::Create(Method::Get, server.Url("/x"));
    // Adding the field is accepted; the conflict between GET and a form body is reported by Send.
    getWithForm->AddField("a", "b");
    EXPECT_THROW(getWithForm->Send(), engine::PreconditionError);
    // A line break inside a name would end the header line early and start another one, so this is
    // refused on adding, before any Send.
    EXPECT_THROW(getWithForm->AddHeader("Bad\r\nName", "x"), engine::PreconditionError);

    // No handler exists for this path, so the server answers 404 and the request still ends
    // normally. Having been sent once, the object cannot be sent again.
    auto twice = Run(Request::Create(Method::Get, server.Url("/missing")));
    EXPECT_THROW(twice->Send(), engine::PreconditionError);
    // The refused sends must not stay counted as running transfers.
    EXPECT_EQ(http::Client::Current().InFlight(), 0u);
}

// --- what comes back ----------------------------------------------------------------------

TEST_F(HttpClientTest, ReplyCarriesStatusReasonHeadersAndBody) {
    server->Get("/created", [](const httplib::Request&, httplib::Response& _response) {
        _response.status = 201;
        _response.set_header("X-First", "1");
        // The length is given because a plain C string would stop at the zero byte and keep three
        // bytes instead of 3 + 1 + 3 = 7.
        _response.set_content(std::string("bin\0ary", 7), "application/octet-stream");
    });
    server->Get("/missing", [](const httplib::Request&, httplib::Response& _response) { _response.status = 404; });
    server->Get("/broken", [](const httplib::Request&, httplib::Response& _response) { _response.status = 500; });
    server.Start();

    auto created = Get(server.Url("/created"));
    ASSERT_EQ(created->GetState(), State::Finished);
    const http::Response& reply = *created->GetResponse();
    EXPECT_EQ(reply.StatusCode, 201);
    EXPECT_EQ(reply.Reason, "Created");
    EXPECT_EQ(reply.Protocol, "HTTP/1.1");
    EXPECT_EQ(reply.Body, std::string("bin\0ary", 7));
    // Asked for in lower case on purpose: header names are matched without regard to case.
    EXPECT_EQ(reply.GetHeader("x-first"), "1");
    EXPECT_EQ(reply.GetHeader("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(reply.IsSuccess());
    EXPECT_EQ(created->GetDownloadedBytes(), 7u);

    // An error status is still a finished request: the caller decides what it means.
    for (auto [path, code, reason] : {std::tuple{"/missing", 404, "Not Found"}, {"/broken", 500, "Internal Server Error"}}) {
        auto request = Get(server.Url(path));
        ASSERT_EQ(request->GetState(), State::Finished);
        EXPECT_EQ(request->GetResponse()->StatusCode, code);
        EXPECT_EQ(request->GetResponse()->Reason, reason);
        EXPECT_FALSE(request->GetResponse()->IsSuccess());
    }
}

// Collects what a request streams; can be told to refuse after some bytes.
class CollectingSink : public http::BodySink {
public:
    // The default limit is the largest size_t, so a sink made without an argument accepts whatever
    // comes.
    explicit CollectingSink(size_t _refuseAfter = SIZE_MAX) : refuseAfter(_refuseAfter) {}
    // Appends first and checks afterwards, so the bytes of the refused write are kept too. With a
    // limit of 65536 and pieces of 16384, the fourth write reaches 65536 and returns true, and the
    // fifth reaches 81920 and returns false.
    bool Write(std::span<const std::uint8_t> _bytes) override {
        ++writes;
        bytes.append(reinterpret_cast<const char*>(_bytes.data()), _bytes.size());
        return bytes.size() <= refuseAfter;
    }
    // This text is what the request later reports as its failure text when a write was refused.
    std::string Failure() const override { return "the disk is full"; }
    std::string bytes;
    // Counts the calls, which tells a body handed over in pieces from one delivered whole.
    int writes = 0;
    size_t refuseAfter;
};

TEST_F(HttpClientTest, ABodySinkTakesASuccessfulBodyAsItArrives) {
    // Three MiB is large enough that the body is expected to arrive in more than one write.
    std::string big(3 * 1024 * 1024, '\0');
    // Fills the body with a repeatable, uneven byte pattern so that lost or swapped pieces show.
    // The product is shifted and cut to its low byte: i = 1 gives 2654435761 >> 24 = 158, and i =
    // 2 gives 316, cut to 60.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 24);
    server->Get("/big", [&](const httplib::Request&, httplib::Response& _response) {
        _response.set_content(big, "application/zip");
    });
    server->Get("/missing", [](const httplib::Request&, httplib::Response& _response) {
        _response.status = 404;
        _response.set_content("no such package", "text/plain");
    });
    server.Start();

    // The sink has to be set before Run, which sends the request. It is shared, so the test can
    // read it after the transfer.
    auto send = [&](const std::string& _path, std::shared_ptr<CollectingSink> _sink) {
        auto request = Request::Create(Method::Get, server.Url(_path));
        request->SetBodySink(_sink);
        return Run(request);
    };
    // Switched on before sending, because the log line checked below comes from this transfer.
    http::Client::Current().SetTraceEnabled(true);
    auto sink = std::make_shared<CollectingSink>();
    auto streamed = send("/big", sink);
    ASSERT_EQ(streamed->GetState(), State::Finished) << streamed->GetFailureText();
    EXPECT_EQ(streamed->GetResponse()->StatusCode, 200);
    EXPECT_TRUE(streamed->GetResponse()->Body.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(sink->bytes == big);
    EXPECT_GT(sink->writes, 1);
    EXPECT_EQ(streamed->GetDownloadedBytes(), big.size());
    EXPECT_EQ(http::Client::Current().CachedResponses(), 0u);  // nothing to cache
    // The trace counts what was streamed, not the empty Body.
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Info, "200 OK, " + std::to_string(big.size()) + " bytes"));

    // An error reply keeps its body where the caller reads it; the sink sees none of it.
    auto errorSink = std::make_shared<CollectingSink>();
    auto missing = send("/missing", errorSink);
    ASSERT_EQ(missing->GetState(), State::Finished);
    EXPECT_EQ(missing->GetResponse()->Body, "no such package");
    EXPECT_TRUE(errorSink->bytes.empty());

    // A sink that cannot take more ends the transfer with its reason.
    auto refusing = send("/big", std::make_shared<CollectingSink>(64 * 1024));
    EXPECT_EQ(refusing->GetState(), State::Error);
    EXPECT_EQ(refusing->GetFailureText(), "the disk is full");
}

TEST_F(HttpClientTest, RedirectsWithACredentialStayOnTheirOrigin) {
    std::mutex mutex;
    std::vector<std::string> arrivals;  // "path passport body" for each request that ended a chain
    auto record = [&](const httplib::Request& _request, httplib::Response& _response) {
        std::lock_guard lock(mutex);
        // Absent parts still leave their separators: a GET of /here without a passport is recorded
        // as "/here" followed by two spaces, which is why the expected texts below end in spaces.
        arrivals.push_back(_request.path + " " + _request.get_header_value("passport") + " " + _request.body);
        _response.set_content("arrived", "text/plain");
    };
    net_test::LoopbackServer other;
    other->set_keep_alive_max_count(1);  // it stops before the client that would keep the connection
    other->Get("/there", record);
    other.Start();
    const std::string otherUrl = other.Url("/there");
    server->Get("/here", record);
    server->Post("/here", record);
    // Without a status, set_redirect answers 302. The /kept route asks for 307, which obliges the
    // client to repeat the method and the body.
    server->Get("/moved", [](const httplib::Request&, httplib::Response& _response) { _response.set_redirect("/here"); });
    server->Post("/kept", [](const httplib::Request&, httplib::Response& _response) { _response.set_redirect("/here", 307); });
    server->Get("/away", [&](const httplib::Request&, httplib::Response& _response) { _response.set_redirect(otherUrl); });
    // Leads to the same server and port under another name, so the case fails if origins are
    // compared by port or address alone.
    server->Get("/host", [&](const httplib::Request&, httplib::Response& _response) {
        _response.set_redirect("http://localhost:" + std::to_string(server.Port()) + "/here");
    });
    server.Start();

    struct Case {
        const char* Path;
        bool Passport;
        const char* Arrival;  // nullptr: refused, nothing arrives
    } cases[] = {
        {"/moved", false, "/here  "},
        {"/away", false, "/there  "},  // no credential: any origin
        {"/moved", true, "/here token "},
        {"/kept", true, "/here token device=d"},  // a sign-in POST kept by 307, form and token with it
        {"/away", true, nullptr},                   // another port
        {"/host", true, nullptr},                   // another host name, same port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + (c.Passport ? " with passport" : ""));
        {
            std::lock_guard lock(mutex);
            // Cleared for each case, so comparing the whole list below also shows that exactly one
            // request arrived.
            arrivals.clear();
        }
        // The /kept route is registered for POST only; the other starting paths are fetched with
        // GET.
        bool post = std::string_view(c.Path) == "/kept";
        auto request = Request::Create(post ? Method::Post : Method::Get, server.Url(c.Path));
        if (c.Passport) request->AddHeader("passport", "token");
        if (post) request->AddField("device", "d");
        Run(request);
        std::lock_guard lock(mutex);
        if (c.Arrival != nullptr) {
            ASSERT_EQ(request->GetState(), State::Finished) << request->GetFailureText();
            EXPECT_EQ(request->GetResponse()->StatusCode, 200);
            EXPECT_EQ(arrivals, (std::vector<std::string>{c.Arrival}));
        } else {
            ASSERT_EQ(request->GetState(), State::Error);
            // Compares just the beginning, since the rest of the message depends on the target's
            // host and port.
            EXPECT_EQ(request->GetExceptionMessage().rfind("Redirect to another origin refused (http://", 0), 0u)
                << request->GetExceptionMessage();
            EXPECT_TRUE(arrivals.empty()) << "the token never reaches another origin";
        }
    }
}

TEST_F(HttpClientTest, MissingReasonPhraseIsTheStandardOne) {
    struct Case {
        const char* StatusLine;
        int Code;
        const char* Reason;
    };
    // The first two lines carry no phrase, so the standard one for the code is filled in. A phrase
    // that was sent is kept even if unusual, and 299 has no standard phrase, so its reason stays
    // empty.
    const std::vector<Case> cases = {{"HTTP/1.1 404", 404, "Not Found"},
                                     {"HTTP/1.1 200 ", 200, "OK"},
                                     {"HTTP/1.1 200 Fine Thanks", 200, "Fine Thanks"},
                                     {"HTTP/1.1 299", 299, ""}};
    std::string statusLine;
    std::mutex mutex;
    RawServer raw([&](int _socket, const std::string&) {
        std::lock_guard lock(mutex);
        RawServer::Write(_socket, statusLine + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
        return RawServer::Ending::Close;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StatusLine);
        {
            // The server thread reads statusLine under this lock, so the line is changed between
            // requests and not while a reply is being written.
            std::lock_guard lock(mutex);
            statusLine = c.StatusLine;
        }
        auto request = Get(raw.Url("/"));
        ASSERT_EQ(request->GetState(), State::Finished);
        EXPECT_EQ(request->GetResponse()->StatusCode, c.Code);
        EXPECT_EQ(request->GetResponse()->Reason, c.Reason);
        EXPECT_EQ(request->GetResponse()->Body, "hi");
    }
}

// --- how it ends otherwise ----------------------------------------------------------------

TEST_F(HttpClientTest, SlowReplyEndsTimedOutWhenTheOverallTimeoutRunsOut) {
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& _response) {
        // Holds the reply until the gate opens or ten seconds pass, far beyond the one second the
        // request is given.
        server.Release().Wait(10.0);
        _response.set_content("late", "text/plain");
    });
    server.Start();

    auto request = Request::Create(Method::Get, server.Url("/slow"));
    request->SetTimeout(1.0);
    auto start = SteadyClock::now();
    Run(request);
    EXPECT_EQ(request->GetState(), State::TimedOut);
    // The lower bound leaves a tenth of a second for timer inaccuracy; an end well before the
    // timeout would still be caught.
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_EQ(request->GetResponse(), nullptr);
    EXPECT_NE(request->GetFailureText(), "");
    // A timeout fills the failure text but leaves the exception message empty, which sets it apart
    // from State::Error, where both hold the transport's message.
    EXPECT_EQ(request->GetExceptionMessage(), "");
    EXPECT_EQ(callbacks, 1);
}

TEST_F(HttpClientTest, ConnectThatNeverComesUpEndsConnectionTimedOut) {
    // With the accept queue full, a connection attempt hangs instead of being refused, which is
    // what the connect timeout needs. Where the queue cannot be filled the test is skipped.
    net_test::FullListener listener;
    if (!listener.Ready()) GTEST_SKIP() << "could not fill the accept queue of a loopback listener";

    // The connect timeout is the limit; an overall timeout shorter than it ends as TimedOut.
    struct Case {
        double Connect;
        double Overall;
        State Expected;
    };
    // In the first case 0.5 s of connecting runs out before the 10 s overall. In the second an
    // overall value of 0 must not end the request at once, so the connect limit decides. In the
    // third the overall 0.5 s comes before the 5 s for connecting.
    for (const Case& c : {Case{0.5, 10.0, State::ConnectionTimedOut}, Case{0.5, 0.0, State::ConnectionTimedOut},
                          Case{5.0, 0.5, State::TimedOut}}) {
        SCOPED_TRACE(testing::Message() << "connect " << c.Connect << " overall " << c.Overall);
        auto request = Request::Create(Method::Get, listener.Url("/"));
        request->SetConnectTimeout(c.Connect);
        request->SetTimeout(c.Overall);
        auto start = SteadyClock::now();
        Run(request);
        EXPECT_EQ(request->GetState(), c.Expected);
        // Three seconds lies below the longer limits of 5 and 10, so passing shows that the
        // shorter one ended the request.
        EXPECT_LT(SecondsSince(start), 3.0);
    }
}

TEST_F(HttpClientTest, TimeoutStateDependsOnWhetherTheConnectionCameUp) {
    // A server that accepts and then stays silent: over https the handshake never completes
    // (the connect phase), over http the request went out and the reply never comes.
    net_test::Gate hold;
    // The handler refers to hold, which is declared before the server and therefore destroyed
    // after it.
    RawServer silent([&](int, const std::string&) {
        hold.Wait(5.0);
        return RawServer::Ending::Close;
    });
    std::string port = silent.Url("").substr(std::string("http://127.0.0.1:").size());
    struct Case {
        std::string Url;
        State Expected;
    };
    for (const Case& c : {Case{"https://127.0.0.1:" + port + "/", State::ConnectionTimedOut},
                          Case{"http://127.0.0.1:" + port + "/", State::TimedOut}}) {
        SCOPED_TRACE(c.Url);
        auto request = Request::Create(Method::Get, c.Url);
        // The https case is still in its handshake at 0.3 s and ends there. The http case is
        // connected by then, so it runs on to the overall 0.8 s.
        request->SetConnectTimeout(0.3);
        request->SetTimeout(0.8);
        Run(request);
        EXPECT_EQ(request->GetState(), c.Expected) << request->GetFailureText();
    }
    // Lets handlers that are still waiting return now instead of after their five seconds.
    hold.Open();
}

TEST_F(HttpClientTest, AbortCallsTheCallbackOnceWithAborted) {
    // The two counters mark the handler's entry and its end, so the test can abort in between and
    // later wait until the late reply has been produced.
    std::atomic<int> started{0}, served{0};
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& _response) {
        ++started;
        server.Release().Wait(10.0);
        _response.set_content("late", "text/plain");
        ++served;
    });
    server.Start();

    std::vector<State> seen;
    auto request = Request::Create(Method::Get, server.Url("/slow"),
                                   [&](Request& _r, const http::Response* _response) {
                                       // The state is already final when the callback runs, and an
                                       // aborted request passes no response.
                                       seen.push_back(_r.GetState());
                                       EXPECT_EQ(_response, nullptr);
                                   });
    request->Send();
    ASSERT_TRUE(StepUntil(engine, [&] { return started > 0; }));  // the server is on it
    request->Abort();
    // No frame was stepped since Abort, so the callback must have run inside that call.
    ASSERT_EQ(seen, std::vector<State>{State::Aborted});
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetFailureText(), "Request aborted");
    EXPECT_EQ(http::Client::Current().InFlight(), 0u);

    request->Abort();  // an ended request stays as it is
    server.Release().Open();
    ASSERT_TRUE(StepUntil(engine, [&] { return served > 0; }));
    // The extra frames give the late reply a chance to reach the queue and wrongly call the
    // callback a second time.
    engine.StepFrames(30);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(HttpClientTest, AbortWinsOverACompletionStillInTheQueue) {
    std::atomic<int> served{0};
    server->Get("/fast", [&](const httplib::Request&, httplib::Response& _response) {
        _response.set_content("quick", "text/plain");
        ++served;
    });
    server.Start();

    int calls = 0;
    auto request = Request::Create(Method::Get, server.Url("/fast"), [&](Request&, const http::Response*) { ++calls; });
    request->Send();
    // Without stepping, the completion can only wait in the main-thread queue.
    auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (served == 0 && SteadyClock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // served is raised before the handler's reply is written, so this pause gives the client time
    // to receive it and queue the completion.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    request->Abort();
    // Stepping now takes up the queued completion, which must find the request already ended and
    // leave its state, response and callback count alone.
    engine.StepFrames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(request->GetState(), State::Aborted);
    EXPECT_EQ(request->GetResponse(), nullptr);
}

// A stepped run's wait for the network: a slow reply is waited out and delivered by the very
// next frame; a reply that never comes is given up on at the limit; an aborted request is
// not waited for.
TEST_F(HttpClientTest, WaitingForTransfersQueuesTheirRepliesForTheNextFrame) {
    // Slow enough that the reply is not there when the wait begins, and short against the five
    // seconds allowed.
    server->Get("/late", [](const httplib::Request&, httplib::Response& _response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        _response.set_content("late", "text/plain");
    });
    server->Get("/never", [&](const httplib::Request&, httplib::Response& _response) {
        server.Release().Wait(10.0);
        _response.set_content("too late", "text/plain");
    });
    server.Start();
    http::Client& client = http::Client::Current();

    std::string body;
    auto late = Request::Create(Method::Get, server.Url("/late"),
                                [&](Request&, const http::Response* _response) { body = _response ? _response->Body : "none"; });
    late->Send();
    auto start = SteadyClock::now();
    // True means that the transfers ended within the limit. Their completions are queued by then
    // but not yet delivered.
    EXPECT_TRUE(client.WaitForTransfers(5.0));
    EXPECT_GE(SecondsSince(start), 0.25);
    EXPECT_EQ(body, "") << "delivered by a frame, not by the wait";
    // One frame has to be enough, since the wait has already put the reply into the queue.
    engine.Step();
    EXPECT_EQ(body, "late");

    auto aborted = Request::Create(Method::Get, server.Url("/never"));
    aborted->Send();
    // Its handler still blocks on the server side, so a wait that counted aborted requests would
    // have one more transfer to sit out.
    aborted->Abort();
    auto never = Request::Create(Method::Get, server.Url("/never"));
    never->Send();
    start = SteadyClock::now();
    EXPECT_FALSE(client.WaitForTransfers(0.5));
    EXPECT_GE(SecondsSince(start), 0.45);
    EXPECT_LT(SecondsSince(start), 3.0) << "the aborted one is not waited for";
    // Running out of patience does not end the request; it stays in flight and could still finish
    // later.
    EXPECT_EQ(never->GetState(), State::Processing);
    // Frees the handlers blocked on the gate before their ten seconds are over.
    server.Release().Open();
}

TEST_F(HttpClientTest, BrokenTransportsEndAsErrorWithTheTransportMessage) {
    // Announces 100000 bytes but sends 1000. The short pause lets them reach the client, so that
    // the reset strikes during the body and not before the reply.
    RawServer resetMidBody([](int _socket, const std::string&) {
        RawServer::Write(_socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return RawServer::Ending::Reset;
    });
    // An orderly close is an error too if the body is short: 11 of the announced 100 bytes arrive.
    RawServer truncated([](int _socket, const std::string&) {
        RawServer::Write(_socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
        return RawServer::Ending::Close;
    });
    // The connection comes up and the request is read, but it is reset before a status line
    // exists.
    RawServer noReply([](int, const std::string&) { return RawServer::Ending::Reset; });
    std::string refusedUrl;
    {
        // The server is gone at the end of this block, so its former port has no listener and
        // connecting there is refused.
        RawServer closed([](int, const std::string&) { return RawServer::Ending::Close; });
        refusedUrl = closed.Url("/");
    }

    for (const std::string& url : {resetMidBody.Url("/"), truncated.Url("/"), noReply.Url("/"), refusedUrl}) {
        SCOPED_TRACE(url);
        // The count runs on across requests, so it is reset to check each transport by itself.
        callbacks = 0;
        auto request = Get(url);
        EXPECT_EQ(request->GetState(), State::Error);
        EXPECT_NE(request->GetExceptionMessage(), "");
        EXPECT_EQ(request->GetFailureText(), request->GetExceptionMessage());
        EXPECT_EQ(request->GetResponse(), nullptr);
        EXPECT_EQ(callbacks, 1);
    }
}

// Uses no fixture because the test itself must decide when the engine is destroyed. The server is
// declared outside the engine's block and outlives it.
TEST(HttpClientShutdown, DestroyingTheEngineWithTransfersInFlightRunsNoCallback) {
    net_test::LoopbackServer server;
    std::atomic<int> served{0};
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& _response) {
        server.Release().Wait(10.0);
        _response.set_content("late", "text/plain");
    });
    server->Get("/fast", [&](const httplib::Request&, httplib::Response& _response) {
        _response.set_content("quick", "text/plain");
        ++served;
    });
    server.Start();

    int calls = 0;
    auto slow = Request::Create(Method::Get, server.Url("/slow"), [&](Request&, const http::Response*) { ++calls; });
    auto fast = Request::Create(Method::Get, server.Url("/fast"), [&](Request&, const http::Response*) { ++calls; });
    auto start = SteadyClock::now();
    {
        // Leaving this block destroys the engine with one transfer still running and one
        // completion queued, and neither may call back into the test.
        engine::Engine engine;
        slow->Send();
        fast->Send();
        while (served == 0 && SecondsSince(start) < 5.0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the fast completion is queued now
    }
    // The slow handler could hold its reply for ten seconds, so staying under four shows that the
    // shutdown does not wait for it.
    EXPECT_LT(SecondsSince(start), 4.0);
    EXPECT_EQ(calls, 0);
    // The request is abandoned, not ended: its state is left as it was when the engine went away.
    EXPECT_EQ(slow->GetState(), State::Processing);
}

// --- TLS ----------------------------------------------------------------------------------

class HttpsTest : public ::testing::Test {
protected:
    // Makes two unrelated authorities: one signs the certificate the server presents, the other
    // serves as a valid authority that did not sign it. The files must exist before the server is
    // constructed from their paths, hence the pointer filled in here.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("tessel-net-tls-" + std::to_string(::getpid()));
        auto files = net::CertificateAuthority::Ensure(folder / "server");
        ASSERT_TRUE(files) << files.Error();
        tls = files.Value();
        auto other = net::CertificateAuthority::Ensure(folder / "other");
        ASSERT_TRUE(other) << other.Error();
        otherCa = other->CaCertificate.string();
        secure = std::make_unique<net_test::SecureLoopbackServer>(tls.ServerCertificate.c_str(), tls.ServerKey.c_str());
        (*secure)->Get("/hello", [](const httplib::Request&, httplib::Response& _response) {
            _response.set_content("secure hello", "text/plain");
        });
        secure->Start();
    }
    // Stops the server before its files are deleted. The settings pointer is cleared because a
    // test may have installed a local object, which is gone by the time this runs.
    void TearDown() override {
        secure.reset();
        settings::Settings::SetCurrent(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Sends and steps the engine until the request is done. If that takes too long, a failure is
    // recorded and the unfinished request is still returned. The engine is a parameter because the
    // tests create their own, one of them only after installing settings.
    std::shared_ptr<Request> Get(engine::Engine& _engine, const std::string& _url) {
        auto request = Request::Create(Method::Get, _url);
        request->Send();
        EXPECT_TRUE(StepUntil(_engine, [&] { return request->IsDone(); }));
        return request;
    }

    std::filesystem::path folder;
    net::TlsFiles tls;
    std::string otherCa;
    std::unique_ptr<net_test::SecureLoopbackServer> secure;
};

TEST_F(HttpsTest, UnknownAuthorityFailsAsErrorUntilItsCertificateIsTrusted) {
    engine::Engine engine;
    auto unknown = Get(engine, secure->Url("/hello", "https"));
    EXPECT_EQ(unknown->GetState(), State::Error);
    // The message has to mention the certificate, so that another transport error cannot pass for
    // a failed trust check.
    EXPECT_NE(unknown->GetExceptionMessage().find("certificate"), std::string::npos) << unknown->GetExceptionMessage();

    // Trusting an authority that did not sign the server's certificate must change nothing.
    http::Client::Current().SetExtraCaCertificates({otherCa});
    EXPECT_EQ(Get(engine, secure->Url("/hello", "https"))->GetState(), State::Error);

    http::Client::Current().SetExtraCaCertificates({otherCa, tls.CaCertificate.string()});
    // The server's certificate covers both the address and the name, so the host check has to pass
    // for either form of the URL.
    for (std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto trusted = Get(engine, "https://" + host + ":" + std::to_string(secure->Port()) + "/hello");
        ASSERT_EQ(trusted->GetState(), State::Finished) << trusted->GetExceptionMessage();
        EXPECT_EQ(trusted->GetResponse()->Body, "secure hello");
    }
}

TEST_F(HttpsTest, ARedirectFromHttpsToHttpIsRefused) {
    net_test::LoopbackServer plain;
    // Set by the plain server's thread; if it stays false, the redirect was refused before
    // anything was requested there.
    std::atomic<bool> reached{false};
    plain->Get("/hello", [&](const httplib::Request&, httplib::Response& _response) {
        reached = true;
        _response.set_content("plain hello", "text/plain");
    });
    plain.Start();
    net_test::SecureLoopbackServer redirecting(tls.ServerCertificate.c_str(), tls.ServerKey.c_str());
    // Taken after plain.Start(), because the URL contains the port.
    const std::string downUrl = plain.Url("/hello");
    redirecting->Get("/down", [&](const httplib::Request&, httplib::Response& _response) { _response.set_redirect(downUrl); });
    // A relative target keeps the https scheme and the origin, so this redirect is followed.
    redirecting->Get("/up", [](const httplib::Request&, httplib::Response& _response) { _response.set_redirect("/hello"); });
    redirecting->Get("/hello", [](const httplib::Request&, httplib::Response& _response) {
        _response.set_content("secure hello", "text/plain");
    });
    redirecting.Start();
    engine::Engine engine;
    http::Client::Current().SetExtraCaCertificates({tls.CaCertificate.string()});

    auto down = Get(engine, redirecting.Url("/down", "https"));
    ASSERT_EQ(down->GetState(), State::Error);
    // The message names the origin alone: the target's path, /hello, is left out.
    EXPECT_EQ(down->GetExceptionMessage(), "Redirect from https to http refused (http://127.0.0.1:" + std::to_string(plain.Port()) + ")");
    EXPECT_FALSE(reached);
    auto same = Get(engine, redirecting.Url("/up", "https"));
    ASSERT_EQ(same->GetState(), State::Finished) << same->GetExceptionMessage();
    EXPECT_EQ(same->GetResponse()->Body, "secure hello");
}

TEST_F(HttpsTest, ExtraAuthoritiesComeFromTheSettings) {
    // Declared and installed before the engine, so the list is there when the client comes up and
    // the object outlives it. No call to SetExtraCaCertificates follows, so the trust must come
    // from the settings.
    settings::Settings installed;
    installed.SetList("ExtraCaCertificates", {tls.CaCertificate.string()});
    settings::Settings::SetCurrent(&installed);
    engine::Engine engine;
    auto trusted = Get(engine, secure->Url("/hello", "https"));
    ASSERT_EQ(trusted->GetState(), State::Finished) << trusted->GetExceptionMessage();
    EXPECT_EQ(trusted->GetResponse()->Body, "secure hello");
}

// --- response cache -----------------------------------------------------------------------

class HttpCacheTest : public HttpTest {
protected:
    void SetUp() override {
        server->Get("/etag", [&](const httplib::Request& _request, httplib::Response& _response) {
            std::lock_guard lock(mutex);
            // Recorded before the answer is chosen, so each arrival leaves an entry: empty for a
            // plain request, the tag for a revalidation.
            conditional.push_back(_request.get_header_value("If-None-Match"));
            // A matching tag is answered with 304 and no body, so the payload the caller then sees
            // can only come from the cache.
            if (_request.get_header_value("If-None-Match") == "\"v1\"") {
                _response.status = 304;
                _response.set_header("ETag", "\"v1\"");
                return;
            }
            _response.set_header("ETag", "\"v1\"");
            _response.set_content("payload", "text/plain");
        });
        server->Get("/fresh", [&](const httplib::Request&, httplib::Response& _response) {
            std::lock_guard lock(mutex);
            conditional.push_back("fresh");
            // Sixty seconds is far longer than the test takes, so the entry is still fresh at the
            // second request.
            _response.set_header("Cache-Control", "max-age=60");
            _response.set_content("fresh body", "text/plain");
        });
        server.Start();
    }
    // Returns a copy made under the lock, so a test can compare it while the server threads go on.
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex);
        return conditional;
    }
    // The flag is set before Run, which sends the request and returns it once it has ended.
    std::shared_ptr<Request> GetWith(const std::string& _path, bool _disableCache) {
        auto request = Request::Create(Method::Get, server.Url(_path));
        request->SetDisableCache(_disableCache);
        return Run(request);
    }

    std::mutex mutex;
    std::vector<std::string> conditional;  // If-None-Match of each request served
};

TEST_F(HttpCacheTest, SecondGetIsRevalidatedAndServedFromTheCache) {
    auto first = GetWith("/etag", false);
    ASSERT_EQ(first->GetState(), State::Finished);
    EXPECT_FALSE(first->GetResponse()->FromCache);

    auto second = GetWith("/etag", false);
    ASSERT_EQ(second->GetState(), State::Finished);
    // Two entries mean that the server was asked both times; the second request carried the tag
    // received with the first reply.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"", "\"v1\""}));
    // The server's 304 reaches the caller as the cached 200.
    EXPECT_EQ(second->GetResponse()->StatusCode, 200);
    EXPECT_EQ(second->GetResponse()->Body, "payload");
    EXPECT_TRUE(second->GetResponse()->FromCache);
    EXPECT_EQ(second->GetResponse()->GetHeader("ETag"), "\"v1\"");
}

TEST_F(HttpCacheTest, DisabledCacheGoesToTheServerEveryTimeAndStoresNothing) {
    // Sent twice because a reply stored by the first round would show up as a tag or a cache hit
    // in the second.
    for (int i = 0; i < 2; ++i) {
        auto request = GetWith("/etag", true);
        ASSERT_EQ(request->GetState(), State::Finished);
        EXPECT_FALSE(request->GetResponse()->FromCache);
        EXPECT_EQ(request->GetResponse()->Body, "payload");
    }
    auto normal = GetWith("/etag", false);  // nothing was stored by the two above
    EXPECT_FALSE(normal->GetResponse()->FromCache);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"", "", ""}));

    // And a stored entry is not used by a request that disables the cache.
    auto bypass = GetWith("/etag", true);
    EXPECT_FALSE(bypass->GetResponse()->FromCache);
    // The stored tag is not sent either, so the bypass covers revalidation as well as reuse.
    EXPECT_EQ(Seen().back(), "");
}

TEST_F(HttpCacheTest, FreshEntryIsServedWithoutTheServerButNeverInsideSend) {
    // Fills the cache; the request below is then answered from it.
    GetWith("/fresh", false);
    auto request = Request::Create(Method::Get, server.Url("/fresh"));
    int calls = 0;
    // Sent by hand instead of through GetWith, whose stepping would hide whether the callback ran
    // inside Send.
    request->SetCallback([&](Request&, const http::Response*) { ++calls; });
    request->Send();
    EXPECT_EQ(calls, 0);  // Send returns first; the hit arrives through the queue
    StepUntil(engine, [&] { return request->IsDone(); });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(request->GetResponse()->FromCache);
    EXPECT_EQ(request->GetResponse()->Body, "fresh body");
    // Still the single arrival from the first request, so the hit did not reach the server.
    EXPECT_EQ(Seen().size(), 1u);

    // With the entry gone, the same URL must go to the server again, which makes the second
    // arrival.
    http::Client::Current().ClearCache();
    EXPECT_FALSE(GetWith("/fresh", false)->GetResponse()->FromCache);
    EXPECT_EQ(Seen().size(), 2u);
}

// --- logging ------------------------------------------------------------------------------

TEST_F(HttpClientTest, TraceNeverShowsCredentials) {
    server->Get("/me", [](const httplib::Request&, httplib::Response& _response) { _response.set_content("{}", "application/json"); });
    server.Start();
    http::Client::Current().SetTraceEnabled(true);

    // A service key travels in the query.
    auto request = Request::Create(Method::Get, server.Url("/me?key=k-999"));
    request->AddHeader("passport", "eyJ.tok-123.sig");
    request->AddHeader("Authorization", "Bearer s3cret");
    request->AddHeader("X-Visible", "shown");
    request->AddHeader("X-Api-Key", "k-789");  // a service's application key
    Run(request);
    ASSERT_EQ(request->GetState(), State::Finished);

    bool tracedRequest = false;
    // Goes through the entire log, so a secret printed by some other message is caught as well.
    for (const engine::LogEntry& entry : log.Entries()) {
        EXPECT_EQ(entry.Text.find("tok-123"), std::string::npos) << entry.Text;
        EXPECT_EQ(entry.Text.find("s3cret"), std::string::npos) << entry.Text;
        EXPECT_EQ(entry.Text.find("k-789"), std::string::npos) << entry.Text;
        EXPECT_EQ(entry.Text.find("k-999"), std::string::npos) << entry.Text;
        // Both texts must be in one entry: names stay readable with the secret value replaced,
        // while ordinary headers are shown in full. Without this, the test would also pass if no
        // request were logged.
        if (entry.Text.find("passport: <hidden>") != std::string::npos && entry.Text.find("X-Visible: shown") != std::string::npos)
            tracedRequest = true;
    }
    EXPECT_TRUE(tracedRequest);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Info, "200 OK"));
}

// --- blocking transfers for workers ---------------------------------------------------------

// Run off the main thread: the request as prepared goes out, the reply comes back as
// WebRequest reports it; the prepared request itself is never sent.
TEST_F(HttpClientTest, BlockingTransferRunsOnAnotherThread) {
    std::mutex mutex;
    std::string seenBody, seenType;
    server->Post("/search", [&](const httplib::Request& _request, httplib::Response& _response) {
        std::lock_guard lock(mutex);
        seenBody = _request.body;
        seenType = _request.get_header_value("Content-Type");
        _response.status = 404;
        _response.set_content("gone", "text/plain");
    });
    server.Start();
    auto request = Request::Create(Method::Post, server.Url("/search?key=k-1"));
    request->SetRawBody(R"({"a":1})", "application/json; charset=UTF-8");
    // Prepared on the main thread from the request's current settings; the returned function does
    // the transfer on whichever thread calls it.
    std::function<http::WebResult()> transfer = http::Client::Current().PrepareBlocking(*request);
    http::WebResult result;
    // join also makes the result visible to this thread, so it can be read without a lock.
    std::thread([&] { result = transfer(); }).join();
    EXPECT_EQ(result.FinalState, State::Finished);
    EXPECT_EQ(result.StatusCode, 404);
    // A 404 still counts as finished, but here the error text carries the status line, which lets
    // a worker report it without a Response object.
    EXPECT_EQ(result.Error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(result.Body, "gone");
    // The transfer works from what was prepared and leaves the request's own state untouched.
    EXPECT_EQ(request->GetState(), State::Initial);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenBody, R"({"a":1})");
    EXPECT_EQ(seenType, "application/json; charset=UTF-8");
}

// A transfer that would never end is aborted when the engine (and its client) goes, so that the
// engine's workers can be joined.
TEST(HttpClientShutDownTest, BlockingTransferEndsAbortedWithTheEngine) {
    net_test::LoopbackServer server;
    server->Get("/never", [&](const httplib::Request&, httplib::Response& _response) {
        server.Release().Wait(30.0);
        _response.set_content("late", "text/plain");
    });
    server.Start();
    // The worker writes to result and started, so both are declared outside the engine's block and
    // outlive the worker.
    http::WebResult result;
    std::atomic<bool> started{false};
    {
        engine::Engine engine;
        auto request = Request::Create(Method::Get, server.Url("/never"));
        std::function<http::WebResult()> transfer = http::Client::Current().PrepareBlocking(*request);
        // transfer is captured by copy because the local one is destroyed before the engine, at a
        // time when the worker may still be running it.
        engine.GetWorkers().Post([&, transfer] {
            started = true;
            result = transfer();
        });
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the request is on its way
    }
    // The engine has joined its workers by now, so the result is complete. The abort ended the
    // transfer although its handler could wait for 30 seconds.
    EXPECT_EQ(result.FinalState, State::Aborted);
    EXPECT_EQ(result.Error, "Request aborted");
}

} // namespace
