#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ftp/FtpTestServer.h"
#include "ftp/Ftpclient.h"

using namespace ftptest;

namespace {
double Secs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
double Curl(const std::string& args) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string cmd = "curl -s -S --ftp-pasv " + args;
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "curl failed: %s\n", cmd.c_str());
  return Secs(t0);
}
}  // namespace

int main(int argc, char** argv) {
  const long mb = argc > 1 ? std::atol(argv[1]) : 200;
  FtpServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "cannot start pyftpdlib\n");
    return 1;
  }
  TempDir local;
  const fs::path src = local.path() / "big.bin";
  {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream f(src, std::ios::binary);
    for (long i = 0; i < mb; ++i) f << block;
  }
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const std::string user = std::string("-u ") + FtpServer::kUser + ":" + FtpServer::kPassword + " ";
  double ours[2] = {1e9, 1e9}, curl[2] = {1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    C_FtpClient c;
    c.Host = "127.0.0.1";
    c.Port = server.Port();
    c.User = FtpServer::kUser;
    c.Password = FtpServer::kPassword;
    if (!c.Connect()) return std::fprintf(stderr, "%s\n", c.LastError().c_str()), 1;
    auto t0 = std::chrono::steady_clock::now();
    if (!c.Put(src.string(), "ours.bin")) return std::fprintf(stderr, "%s\n", c.LastError().c_str()), 1;
    ours[0] = std::min(ours[0], Secs(t0));
    fs::remove(local.path() / "ours-back.bin");
    t0 = std::chrono::steady_clock::now();
    if (!c.Get("ours.bin", (local.path() / "ours-back.bin").string()))
      return std::fprintf(stderr, "%s\n", c.LastError().c_str()), 1;
    ours[1] = std::min(ours[1], Secs(t0));
    c.Disconnect();
    curl[0] = std::min(curl[0], Curl(user + "-T " + src.string() + " " + url + "curl.bin"));
    curl[1] = std::min(curl[1], Curl(user + "-o " + (local.path() / "curl-back.bin").string() + " " + url + "curl.bin"));
  }
  const bool same = fs::file_size(local.path() / "ours-back.bin") == fs::file_size(src) &&
                    ReadFile(server.Root() / "ours.bin") == ReadFile(src);
  std::printf("%ld MB over 127.0.0.1 (best of 3)      ours      curl    ours/curl\n", mb);
  std::printf("upload   (STOR)                      %6.2f s  %6.2f s   %5.2f\n", ours[0], curl[0], ours[0] / curl[0]);
  std::printf("download (RETR)                      %6.2f s  %6.2f s   %5.2f\n", ours[1], curl[1], ours[1] / curl[1]);
  std::printf("server copy identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
