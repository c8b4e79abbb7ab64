// The libcurl fetcher against a loopback HTTPS server with a certificate made for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/iers/Iers.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "tests/common/FileText.h"
#include "tests/common/LoopbackHttpsServer.h"
#include "tests/common/TempEnvironment.h"

namespace astrovane::Fundamentals {
namespace {

// The fetcher hands back the body as it came and the tests compare it as text, so the old date
// does not matter here.
const char* kPage =
    "<html><table><tr><td>Date:</td><td>&nbsp;2000-01-01</td></tr><tr><td>x pole [marcsec]</td><td>&nbsp;123.4</td>"
    "</tr><tr><td>y pole [marcsec]</td><td>250</td></tr><tr><td>UT1-UTC [msec]</td><td>-55.5</td></tr></table></html>";

// Answers one path in the way the current mode asks for. The handler runs on the server's thread,
// so the mode, the user agent and the two flags of the slow answer are shared with the test under
// mutex_.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::string& folder)
      : server_(folder + "/cert.pem", folder + "/key.pem", [this](const testing::HttpsTestRequest& req) {
          testing::HttpsTestReply res;
          // A fetch that succeeds has therefore also asked for the right path.
          if (req.Target != "/eopOfToday/eopoftoday.php") {
            res.Status = 404;
            return res;
          }
          // The mode is copied out so that the lock ends with the block. The slow branch locks the
          // same mutex again, and a std::mutex must not be locked twice by one thread.
          std::string mode;
          {
            // The server answers on its own thread while the test reads and sets these.
            std::lock_guard lock(mutex_);
            userAgent_ = req.UserAgent;
            mode = mode_;
          }
          if (mode == "redirect") {
            res.Status = 302;
            res.Location = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/plain";
          } else if (mode == "missing") {
            res.Status = 404;
          } else if (mode == "large") {
            res.Body = std::string(2 * 1024 * 1024, 'x');
          } else if (mode == "slow") {
            std::unique_lock lock(mutex_);
            // Counted under the lock before the notification, so a test that starts waiting later
            // still sees it.
            ++slowRequests_;
            cv_.notify_all();
            // The wait gives up the mutex, so the test can go on calling the other methods. Its 10
            // seconds outlast the usual request time-out of 8000 ms, so the client gives up first.
            cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            res.Body = kPage;
          } else {
            res.Body = kPage;
          }
          return res;
        }) {
    port_ = server_.Port();
  }
  // Lets a handler leave the slow wait before the members are destroyed, instead of holding on for
  // the rest of its 10 seconds.
  ~LoopbackServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }
  std::string ConnectTo() const { return "::127.0.0.1:" + std::to_string(port_); }

  void SetMode(const std::string& mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
  }
  std::string UserAgent() {
    std::lock_guard lock(mutex_);
    return userAgent_;
  }
  // Whether a request reached the slow answer (a download is under way) within the cap.
  bool WaitForSlowRequest(std::chrono::milliseconds cap) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, cap, [this] { return slowRequests_ > 0; });
  }

 private:
  std::string mode_;
  std::string userAgent_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  int slowRequests_ = 0;
  // Declared after the mutex, the condition variable and the state they guard. Members are
  // destroyed in reverse order, so these exist before the server can call the handler and outlast
  // its destructor.
  testing::LoopbackHttpsServer server_;
  int port_ = 0;
};

class IersDownload : public ::testing::Test {
 protected:
  // Making a key pair takes time, so it is done once for all the tests. When it fails, SetUp skips
  // each of them.
  static void SetUpTestSuite() {
    folder = testing::MakeTempFolder("tls").string();
    // The certificate is self-signed, so the same file can serve as the authority the fetcher is
    // told to accept. The alternative name has to match the host that the tests fetch from.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                            "subjectAltName=DNS:localhost -keyout '" +
                            folder + "/key.pem' -out '" + folder + "/cert.pem' >/dev/null 2>&1";
    haveCertificate = std::system(cmd.c_str()) == 0;
  }
  void SetUp() override {
    // The macro returns from SetUp, so server and fetcher stay null. TearDown still runs, and
    // resetting a null pointer does nothing.
    if (!haveCertificate) GTEST_SKIP() << "openssl could not make a test certificate";
    server = std::make_unique<LoopbackServer>(folder);
    CurlFetchOptions options;
    options.connectToForTesting = server->ConnectTo();
    options.caFileForTesting = folder + "/cert.pem";
    fetcher = MakeCurlIersFetcher(options);
    IersRequestTimeoutMs.store(8000);
  }
  void TearDown() override {
    IersRequestTimeoutMs.store(8000);
    server.reset();
  }
  // An empty result means that the fetch succeeded. Any other type of exception passes through and
  // fails the test.
  std::string FetchError() {
    std::atomic<bool> cancel{false};
    try {
      fetcher->Fetch("localhost", cancel);
    } catch (const IersDownloadError& e) {
      return e.what();
    }
    return "";
  }

  static inline std::string folder;
  static inline bool haveCertificate = false;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<IersPageFetcher> fetcher;
};

TEST_F(IersDownload, FetchesThePageOverHttps) {
  std::atomic<bool> cancel{false};
  EXPECT_EQ(fetcher->Fetch("localhost", cancel), kPage);
  EXPECT_EQ(server->UserAgent(), "VelsantAstrovaneNex/10.0");
}

TEST_F(IersDownload, Failures) {
  struct Case {
    const char* mode;
    const char* reason;
  } cases[] = {
      {"redirect", "Unsupported protocol"},  // no redirect to another scheme
      {"missing", "Response status code does not indicate success: 404."},
      {"large", "The IERS page is larger than allowed."},
  };
  for (const auto& c : cases) {
    server->SetMode(c.mode);
    // The second FetchError runs only when the check fails, because the message is built only
    // then.
    EXPECT_NE(FetchError().find(c.reason), std::string::npos) << c.mode << ": " << FetchError();
  }
}

TEST_F(IersDownload, UntrustedCertificateFails) {
  auto plain = MakeCurlIersFetcher({server->ConnectTo(), ""});  // the system's authorities only
  std::atomic<bool> cancel{false};
  EXPECT_THROW(plain->Fetch("localhost", cancel), IersDownloadError);
}

TEST_F(IersDownload, TimeOut) {
  server->SetMode("slow");
  // 300 ms is far less than the 10 seconds for which the slow answer is held back.
  IersRequestTimeoutMs.store(300);
  EXPECT_NE(FetchError().find("Timeout was reached"), std::string::npos);
}

TEST_F(IersDownload, ShutDownCancelsAndJoinsTheStartupTask) {
  server->SetMode("slow");
  OpenStores();
  SetSetting(true, "IERSCachedDate", "");
  SetSetting(true, IersHostSettingKey, "localhost");
  // The fixture's own pointer is null from here on, so FetchError can no longer be used in this
  // test.
  SetIersFetcherForTesting(std::move(fetcher));
  RefreshIersDataAtStartup();
  // Without this wait the stop could come before the request, and no running download would be
  // cancelled.
  EXPECT_TRUE(server->WaitForSlowRequest(std::chrono::seconds(60)));  // the download has begun
  StopIersRefresh();  // returns once the task has ended
  SetIersFetcherForTesting(nullptr);
  const std::string log = astrovane::testing::ReadFileText(GetLogFilePath());
  EXPECT_NE(log.find("ERROR: Failed to download IERS data: "), std::string::npos);
  // This text tells the cancellation from a time-out, which would also have ended the task.
  EXPECT_NE(log.find("The download was cancelled."), std::string::npos);
  EXPECT_NE(log.find("WARNING: Automatic startup IERS refresh failed."), std::string::npos);
  CloseStoresForTesting();
}

}  // namespace
}  // namespace astrovane::Fundamentals
