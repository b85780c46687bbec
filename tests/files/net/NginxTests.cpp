// The HTTP client and remote files against a real web server (nginx) on
// 127.0.0.1, started by each test with a generated configuration: a plain
// server, a TLS server with a self-signed certificate for 127.0.0.1, and a
// TLS server whose certificate names another host.
#include "files/qixHttpFile.h"
#include "files/qixInternetConnectionWin32.h"
#include "foundation/qixException.h"
#include "tests/common/TestData.h"
#include "tests/files/net/NginxServer.h"
#include "tests/files/TestCertificates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

constexpr std::size_t kFileSize = 20000;

std::string FileBytes()
{
  std::string data(kFileSize, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 31 + i / 251) % 256);
  return data;
}

template <class F>
qixException Caught(F&& f)
{
  try {
    f();
  } catch (const qixException& e) {
    return e;
  }
  return qixException(0, "nothing thrown", false);
}

class NginxHttp : public ::testing::Test {
 protected:
  void SetUp() override
  {
    QIX_REQUIRE_NGINX();
    m_dir = qixtest::TempDir("nginx");
    const std::filesystem::path www = m_dir / "www";
    std::filesystem::create_directories(www);
    std::ofstream(www / "file.bin", std::ios::binary) << FileBytes();
    const qixtest::TestIdentity good = qixtest::MakeTestIdentity("qix loopback", "IP:127.0.0.1", m_dir, "good");
    const qixtest::TestIdentity wrong =
        qixtest::MakeTestIdentity("wrong.invalid", "DNS:wrong.invalid", m_dir, "wrong");

    m_plain = qixtest::FreeLoopbackPort();
    m_tls = qixtest::FreeLoopbackPort();
    m_wrongHost = qixtest::FreeLoopbackPort();
    const std::string root = www.string();
    std::string blocks;
    // The connection's serial number goes back in a header, to show reuse.
    const std::string common = "    root " + root + ";\n    add_header X-Connection $connection always;\n";
    blocks += "  server {\n    listen 127.0.0.1:" + std::to_string(m_plain) + ";\n" + common +
              "    location /norange/ { alias " + root + "/; max_ranges 0; }\n"
              "    location = /old { return 302 /file.bin; }\n  }\n";
    for (const auto& [port, id] : {std::pair{m_tls, &good}, std::pair{m_wrongHost, &wrong}}) {
      blocks += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n" + common +
                "    ssl_certificate " + id->certFile.string() + ";\n    ssl_certificate_key " +
                id->keyFile.string() + ";\n    location = /down { return 302 http://127.0.0.1:" +
                std::to_string(m_plain) + "/file.bin; }\n  }\n";
    }
    m_server = std::make_unique<qixtest::NginxServer>(m_dir, blocks,
                                                      std::vector<std::uint16_t>{m_plain, m_tls, m_wrongHost});
    ASSERT_TRUE(m_server->Started()) << m_server->Problem();
  }

  qixUrl Url(std::uint16_t port, const char* path, const char* scheme = "http") const
  {
    return qixUrl(FormatString("%s://127.0.0.1:%u%s", scheme, port, path));
  }

  static qixString Text(const qixBuffer& buffer)
  {
    return qixString(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
  }

  std::filesystem::path m_dir;
  std::uint16_t m_plain = 0;
  std::uint16_t m_tls = 0;
  std::uint16_t m_wrongHost = 0;
  std::unique_ptr<qixtest::NginxServer> m_server;
};

TEST_F(NginxHttp, TwoRequestsShareOneConnection)
{
  qixInternetConnectionWin32 connection(Url(m_plain, "/"), {false, "", 20000});
  qixString serials[2];
  for (qixString& serial : serials) {
    qixBuffer body;
    qixInternetResponse response(&body);
    connection.Send(qixInternetRequest("file.bin", ""), response);
    EXPECT_EQ(response.GetStatus(), 200);
    EXPECT_EQ(Text(body), FileBytes());
    serial = response.GetHeader("X-Connection");
  }
  EXPECT_FALSE(serials[0].empty());
  EXPECT_EQ(serials[0], serials[1]);
}

TEST_F(NginxHttp, RangeReadGivesTheServedBytes)
{
  const std::string data = FileBytes();
  qixHttpFile file(Url(m_plain, "/file.bin"), "", 0);
  ASSERT_EQ(file.GetSize(), static_cast<std::int64_t>(kFileSize));
  qixFileAccessor accessor = file.OpenRead();
  accessor.Seek(1000);
  std::vector<char> bytes(4096);
  ASSERT_EQ(accessor.Read(bytes.data(), 4096), 4096u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data.substr(1000, 4096));  // bytes 1000-5095
  EXPECT_EQ(accessor.Tell(), 5096);

  // At the end fewer bytes come back; the accessor handle calls that short.
  auto* raw = accessor.GetAccessor();
  raw->Seek(-1000, SeekEnd);
  EXPECT_EQ(raw->Read(bytes.data(), 4096, "tail"), 1000u);
  EXPECT_EQ(std::string(bytes.data(), 1000), data.substr(kFileSize - 1000));
  EXPECT_EQ(raw->Read(bytes.data(), 4096, "after"), 0u);

  // A size known beforehand (a link file) asks the server nothing until
  // the first read; a name given is the file's name.
  qixHttpFile known(Url(m_plain, "/file.bin?x=1"), "slide.bin", static_cast<std::int64_t>(kFileSize));
  EXPECT_EQ(known.GetFilename(), "slide.bin");
  qixFileAccessor second = known.OpenRead(0, 19990);
  ASSERT_EQ(second.Read(bytes.data(), 10), 10u);
  EXPECT_EQ(std::string(bytes.data(), 10), data.substr(19990));

  EXPECT_EQ(Caught([&] { file.OpenWrite(); }).GetErrorCode(), 8);
  EXPECT_EQ(Caught([&] { raw->Write(bytes.data(), 1, ""); }).GetErrorCode(), 13);
}

TEST_F(NginxHttp, ServerWithoutRangesIsRefused)
{
  const qixException asked = Caught([&] { qixHttpFile file(Url(m_plain, "/norange/file.bin"), "", 0); });
  EXPECT_EQ(asked.GetErrorCode(), 14338);
  EXPECT_EQ(asked.GetMessage(), "Accept-Ranges");

  // Told the size, the file reads; the whole file that comes back is not
  // taken for the bytes at the position.
  qixHttpFile file(Url(m_plain, "/norange/file.bin"), "", static_cast<std::int64_t>(kFileSize));
  qixFileAccessor accessor = file.OpenRead(0, 1000);
  std::vector<char> bytes(4096, 'q');
  const qixException read = Caught([&] { accessor.Read(bytes.data(), 4096); });
  EXPECT_EQ(read.GetErrorCode(), 14338);
  EXPECT_EQ(read.GetMessage(), "Range");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(4096, 'q'));
  EXPECT_EQ(accessor.Tell(), 1000);

  const qixException missing = Caught([&] { qixHttpFile gone(Url(m_plain, "/none.bin"), "", 0); });
  EXPECT_EQ(missing.GetErrorCode(), 14337);
}

TEST_F(NginxHttp, RedirectsAreFollowedOrRefusedAsAsked)
{
  qixInternetConnectionWin32 connection(Url(m_plain, ""), {false, "", 20000});
  qixInternetRequest request("/old", "");
  EXPECT_EQ(connection.SendToString(request), FileBytes());

  request.SetFollowRedirects(false);
  EXPECT_EQ(Caught([&] { connection.SendToString(request); }).GetErrorCode(), 14337);
  connection.SetRedirectIsError(false);
  qixBuffer body;
  qixInternetResponse response(&body);
  connection.Send(request, response);
  EXPECT_EQ(response.GetStatus(), 302);
  EXPECT_EQ(response.GetHeader("Location"), FormatString("http://127.0.0.1:%u/file.bin", m_plain));

  // From https to http is never followed.
  qixInternetConnectionWin32 secure(Url(m_tls, "", "https"), {true, "", 20000});
  const qixException down = Caught([&] { secure.SendToString(qixInternetRequest("/down", "")); });
  EXPECT_EQ(down.GetErrorCode(), 14341);
  EXPECT_NE(down.GetMessage().find("https to http"), qixString::npos) << down.GetMessage();
}

TEST_F(NginxHttp, InvalidCertificateSettingAcceptsSelfSignedButNotAnotherHost)
{
  qixInternetConnectionWin32 strict(Url(m_tls, "/file.bin", "https"), {false, "", 20000});
  EXPECT_EQ(Caught([&] { strict.SendToString(qixInternetRequest()); }).GetErrorCode(), 14341);

  qixInternetConnectionWin32 relaxed(Url(m_tls, "/file.bin", "https"), {true, "", 20000});
  EXPECT_EQ(relaxed.SendToString(qixInternetRequest()), FileBytes());
  EXPECT_EQ(relaxed.GetCipherStrength(), 128);

  qixInternetConnectionWin32 elsewhere(Url(m_wrongHost, "/file.bin", "https"), {true, "", 20000});
  EXPECT_EQ(Caught([&] { elsewhere.SendToString(qixInternetRequest()); }).GetErrorCode(), 14341);

  // The program's own secure scheme is HTTPS on the wire.
  qixInternetConnectionWin32 custom(Url(m_tls, "/file.bin", "qixs"), {true, "", 20000});
  EXPECT_EQ(custom.SendToString(qixInternetRequest()).size(), kFileSize);
}

}  // namespace
