// The pure parts of the IMAP layer: account addresses, mailbox name coding and the rule for
// sending a password without TLS.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "imapstore/imap_address.h"
#include "imapstore/imap_error.h"
#include "imapstore/loopback_address.h"
#include "imapstore/mailbox_name.h"

namespace tervane::imap {
namespace {

TEST(ImapAddressTest, ParsesWhatUsersWriteAndRefusesTheRest) {
  struct Row {
    const char* url;
    bool tls;
    const char* user;
    const char* host;
    int port;  // 0: refused
  };
  const Row rows[] = {
      {"imaps://me@mail.example.org", true, "me", "mail.example.org", 993},
      {"imap://me@mail.example.org:1143/", false, "me", "mail.example.org", 1143},
      {"imaps://me@example.org@mail.example.org", true, "me@example.org", "mail.example.org", 993},
      {"imaps://me%40example.org@[::1]:10993", true, "me@example.org", "::1", 10993},
      {"pop3://me@mail.example.org", true, "", "", 0},
      {"imaps://mail.example.org", true, "", "", 0},
      {"imaps://me@mail.example.org:99999", true, "", "", 0},
      {"imaps://me@mail.example.org:143x", true, "", "", 0},
      {"imaps://me@[::1", true, "", "", 0},
      {"imaps://me%4@host", true, "", "", 0},
      {"imaps://me@host/INBOX", true, "", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    if (row.port == 0) {
      EXPECT_THROW(ParseImapAddress(row.url), ImapError);
      continue;
    }
    const ImapAddress address = ParseImapAddress(row.url);
    EXPECT_EQ(address.implicitTls, row.tls);
    EXPECT_EQ(address.user, row.user);
    EXPECT_EQ(address.host, row.host);
    EXPECT_EQ(address.port, row.port);
  }
}

TEST(ImapAddressTest, RefusesAPasswordWithoutRepeatingIt) {
  try {
    ParseImapAddress("imaps://me:hunter2@mail.example.org");
    FAIL() << "accepted a password in the address";
  } catch (const ImapError& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
  }
}

TEST(MailboxNameTest, RoundTripsThroughModifiedUtf7) {
  const std::pair<const char*, const char*> rows[] = {
      {"INBOX", "INBOX"},
      {"Spam & Ham", "Spam &- Ham"},
      {"Éléments envoyés", "&AMk-l&AOk-ments envoy&AOk-s"},
      {"台北", "&U,BTFw-"},
      {"Post 📬", "Post &2D3c7A-"},
  };
  for (const auto& [utf8, wire] : rows) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(EncodeMailboxName(utf8), wire);
    EXPECT_EQ(DecodeMailboxName(wire), utf8);
  }
  EXPECT_THROW(EncodeMailboxName("\xff\xfe"), ImapError);
  EXPECT_EQ(DecodeMailboxName("Gesch\xc3\xa4"
                              "ft &Zz"),
            "Gesch\xc3\xa4"
            "ft &Zz");
}

TEST(LoopbackAddressTest, OnlyThisMachineMayGetAPasswordWithoutTls) {
  const std::pair<const char*, bool> rows[] = {
      {"127.0.0.1", true},        {"127.45.6.7", true},       {"::1", true},
      {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},        {"192.168.1.20", false},
      {"128.0.0.1", false},       {"::ffff:10.0.0.1", false}, {"::", false},
      {"2001:db8::1", false},     {"fe80::1", false},
  };
  for (const auto& [text, loopback] : rows) {
    SCOPED_TRACE(text);
    sockaddr_storage address{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1)
      address.ss_family = AF_INET;
    else if (::inet_pton(AF_INET6, text, &v6->sin6_addr) == 1)
      address.ss_family = AF_INET6;
    EXPECT_EQ(IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address)), loopback);
  }
}

}  // namespace
}  // namespace tervane::imap
