// The transfer of an HTTP or HTTPS address. Open sends the GET on the
// caller's thread (through the proxy the settings choose, answering a
// proxy's 407 with the proxy credentials, at most 5 sends) and reads the
// response's headers; the body follows on this object's thread once the
// transfer is started. Certificates are checked; redirects are followed on
// http and https only, a bounded number of times. The HTTP login answers a
// server's challenge only where the rule of the logins allows (the origin
// of the update, the same host over https and those CONNECTION
// CREDENTIALHOSTS names), each hop of a redirect judged on its own and plain
// http never after https; another that asks gets none, and the log names it.
//
// Resume: the ".rsm" stamp is the response's Last-Modified time (a
// response without one never resumes); a valid resume asks for the rest
// with a Range request, takes a 206 that starts where the file ends, and
// starts the file over on a 200. A server that fails the range request (an
// error status or no answer) keeps the partial file for the next run, once:
// when it failed the resume on the run before as well, the partial file is
// dropped and the file fetched whole.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/CurlRequest.h"
#include "engine/TransferObject.h"

class CProxyInfo;
class CSettings;
class IProxyCredentialsRequest;

class CHttpFileObject : public CTransferObject {
 public:
  static constexpr int kMaxSends = 5;
  static constexpr long kMaxRedirects = 10;
  // Runs in a row whose resume the server failed, after which the file is
  // fetched whole.
  static constexpr int kFailedResumeRuns = 2;

  CHttpFileObject(std::shared_ptr<CTransferControl> control, CLog& log, CSettings& settings,
                  CProxyInfo& proxyInfo);
  ~CHttpFileObject() override;

  void SetCredentialsRequest(IProxyCredentialsRequest* request) { m_credentialsRequest = request; }
  // A bundle of certificate authorities to trust instead of the system's.
  void SetCaFile(const std::string& path) { m_caFile = path; }

  // What an open is for: a transfer sends the GET; a query of the size or
  // date reads no body: it sends HEAD, and, to a server that will not
  // answer HEAD, a GET of the first byte alone.
  enum class EPurpose { Transfer, Query };

  // True when the request was sent, whatever its answer; false when the
  // URL does not parse or no request can be made.
  bool Open(const std::string& url, const std::string& proxyUserName,
            const std::string& proxyPassword, const std::string& httpUserName,
            const std::string& httpPassword, EPurpose purpose = EPurpose::Transfer);
  bool StartTransfer(const std::string& localPath, bool resume);
  // Size the answer gives for the file; kUnknownRemoteSize when it gives
  // none (the body is never read to learn it); -1 for an error answer or
  // without a request.
  int64_t GetRemoteSize() const;
  // An HTTP location gives no modification time: the rendering of time
  // zero for a 200 response, "1970-01-01" for any other answer.
  std::string GetRemoteDate() const;
  std::string GetRemoteDateTime() const;
  // The final HTTP status of the open request; 0 without an answer.
  long GetStatus() const { return m_status; }
  // Sends of the last Open.
  int GetSendCount() const { return m_sends; }
  // Why the open request gives no file (its status or curl's error), for
  // the log.
  std::string DescribeFailure() const;
  void Close();

 protected:
  void RunTransfer() override;
  int ExitInstance() override;

 private:
  enum class EMethod { Get, Head, FirstByte };
  std::unique_ptr<CCurlRequest> MakeRequest(std::optional<int64_t> rangeStart) const;
  // Whether the open request answered with the file (its first byte for a
  // FirstByte query).
  bool IsAnswered() const;
  // Sends, answering 407 as the settings and the user allow.
  void SendWithProxyAuthentication();
  // The same, and a 401 of a host a redirect led to, which may have the
  // login, is asked again there with it (the location becomes that host's).
  void SendAnsweringLogin();
  long ReadStatus() const;

  CSettings& m_settings;
  CProxyInfo& m_proxyInfo;
  IProxyCredentialsRequest* m_credentialsRequest = nullptr;
  std::string m_caFile;

  std::string m_url;
  std::string m_proxyUserName;  // as handed over; kept, not used
  std::string m_proxyPassword;
  std::string m_httpUserName;
  std::string m_httpPassword;
  // Whether the login goes with the requests to m_url's host.
  bool m_loginGiven = false;
  // A request of this open passed https: plain http gets no login after it.
  bool m_afterHttps = false;
  // The proxy credentials a 407 was answered with.
  std::string m_proxyAuthUserName;
  std::string m_proxyAuthPassword;
  std::string m_proxyServer;
  std::string m_bypassList;
  int m_accessType = 0;

  // The files of a run come over the connections it keeps open; declared
  // before the request, which gives its handle back to it.
  mutable CCurlSession m_session;
  std::unique_ptr<CCurlRequest> m_request;
  EMethod m_method = EMethod::Get;
  long m_status = 0;
  int m_sends = 0;
};
