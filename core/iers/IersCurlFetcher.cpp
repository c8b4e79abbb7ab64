/*
 * Downloads the service's page over HTTPS with libcurl in one blocking call. Each fetch checks the
 * host name, sets up its own handle and passes a record on its stack to two callbacks: one
 * collects the body and enforces the size limit, the other watches the caller's cancel flag. The
 * handle and its list are freed before the outcome is judged, so an error thrown for a failed
 * transfer does not skip the clean-up.
 */
#include <curl/curl.h>

#include <mutex>
#include <string>

#include "core/iers/Iers.h"

namespace astrovane::Fundamentals {
namespace {

// Belongs to one Fetch; cancel points to the caller's flag, which has to outlive the transfer.
struct Transfer {
  std::string body;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

// Returning fewer bytes than were given makes libcurl fail with a write error, so tooLarge records
// the real reason. A body of exactly IersMaximumPageBytes still fits.
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > static_cast<std::size_t>(IersMaximumPageBytes)) {
    t->tooLarge = true;
    return 0;  // stops the transfer
  }
  t->body.append(data, n);
  return n;
}

// A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel->load() ? 1 : 0;
}

// Letters, digits, '-' and '.' only: "host:8080" and "host/x" are refused. 253 is the longest DNS
// name in text form.
bool IsBareHostName(const std::string& host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '.') return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

class CurlIersFetcher : public IersPageFetcher {
 public:
  explicit CurlIersFetcher(CurlFetchOptions options) : options_(std::move(options)) {
    // The global set-up has to come before the first handle and run once, however many fetchers
    // are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  std::string Fetch(const std::string& host, const std::atomic<bool>& cancel) override {
    // The host is a setting: a name only, so it cannot change the scheme, the port or the path.
    if (!IsBareHostName(host)) throw IersDownloadError("The IERS host setting is not a host name.");
    const std::string url = "https://" + host + IersPagePath;

    CURL* curl = curl_easy_init();
    if (!curl) throw IersDownloadError("libcurl could not start a transfer.");
    struct curl_slist* connectTo = nullptr;
    Transfer t;
    t.cancel = &cancel;
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(IersRequestTimeoutMs.load()));
    // Keeps libcurl from using signals for time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, IersUserAgent);
    // This refuses a size the server announces; OnData counts the bytes that really arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(IersMaximumPageBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // libcurl calls the progress callback only when progress is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (!options_.connectToForTesting.empty()) {
      connectTo = curl_slist_append(nullptr, options_.connectToForTesting.c_str());
      curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    }
    if (!options_.caFileForTesting.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFileForTesting.c_str());

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // With redirects followed, this is the status of the last response.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(connectTo);

    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw IersDownloadError("The IERS page is larger than allowed.");
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw IersDownloadError("The download was cancelled.");
    if (rc != CURLE_OK) {
      std::string message = curl_easy_strerror(rc);
      if (error[0]) message += std::string(" (") + error + ")";
      throw IersDownloadError(message);
    }
    if (status < 200 || status > 299)
      throw IersDownloadError("Response status code does not indicate success: " + std::to_string(status) + ".");
    // body is a member of t, so without the move it would be copied.
    return std::move(t.body);
  }

 private:
  CurlFetchOptions options_;
};

}  // namespace

std::unique_ptr<IersPageFetcher> MakeCurlIersFetcher(CurlFetchOptions options) {
  return std::make_unique<CurlIersFetcher>(std::move(options));
}

}  // namespace astrovane::Fundamentals
