#pragma once
#include <atomic>
#include <memory>
#include <string>

// Today's earth-orientation values (pole coordinates, UT1-UTC): the daily cache in the general store and
// the IERS page of the day's values, fetched once per program start in the background.
namespace astrovane::Fundamentals {

// The host of the earth-orientation service is the general-store setting "IERSHost" (a bare host name);
// without it, the IERS data centre. The page's path is fixed.
inline constexpr const char* IersHostSettingKey = "IERSHost";
inline constexpr const char* IersDefaultHost = "datacenter.iers.org";
inline constexpr const char* IersPagePath = "/eopOfToday/eopoftoday.php";
inline constexpr const char* IersUserAgent = "VelsantAstrovaneNex/10.0";
// The request's time-out (8 s); tests shorten it.
inline std::atomic<int> IersRequestTimeoutMs{8000};
// The largest page accepted.
inline constexpr long long IersMaximumPageBytes = 1 << 20;

// A UTC calendar date.
struct IersDate {
  int Year = 0, Month = 0, Day = 0;
  friend bool operator==(const IersDate&, const IersDate&) = default;
};
IersDate CurrentUtcDate();
std::string FormatIersDate(const IersDate& date);  // "yyyy-MM-dd"
// Exactly "yyyy-MM-dd" and a real calendar date.
bool TryParseIersDate(const std::string& text, IersDate& date);

bool IsValidPolarMotion(double arcseconds);
bool IsValidUt1MinusUtc(double seconds);

// The page text after removing markup, decoding character references and folding white space.
std::string CleanIersPage(const std::string& page);
bool TryParseIersPage(const std::string& page, IersDate& date, double& x, double& y, double& ut1MinusUtc);
bool TryLoadCachedIers(const IersDate& date, double& x, double& y, double& ut1MinusUtc);
void ApplyIersValues(const IersDate& date, double x, double y, double ut1MinusUtc, bool writeCache);
bool TryApplyCachedIers(const IersDate& date);

// Fetches the page and, when it holds today's values, applies and caches them; otherwise falls back to
// today's cache. True when either supplied values. Runs on the caller's thread; start-up gives it a task.
bool UpdateIersDataAsync();
// Start-up: today's cache, else the download on a background task.
void RefreshIersDataAtStartup();
// Shut-down: cancels a running download and joins its task. Safe to call at any time, more than once.
void StopIersRefresh();

// What fetches the page: throws on any failure (time-out, status, size, refused scheme, cancellation).
class IersPageFetcher {
 public:
  virtual ~IersPageFetcher() = default;
  virtual std::string Fetch(const std::string& host, const std::atomic<bool>& cancel) = 0;
};

// The libcurl fetcher: HTTPS only (redirects too), certificate checks on, the time-out above, the page
// bounded. The two testing fields reach a loopback server with its own certificate; the program never
// sets them.
struct CurlFetchOptions {
  std::string connectToForTesting;  // libcurl CONNECT_TO entry, e.g. "::127.0.0.1:4443"
  std::string caFileForTesting;     // a certificate file to trust
};
std::unique_ptr<IersPageFetcher> MakeCurlIersFetcher(CurlFetchOptions options = {});
// Tests replace the fetcher; null restores the libcurl one.
void SetIersFetcherForTesting(std::shared_ptr<IersPageFetcher> fetcher);

// The failure of a download, with the reason.
class IersDownloadError : public std::exception {
 public:
  explicit IersDownloadError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace astrovane::Fundamentals
