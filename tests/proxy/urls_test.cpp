// URL checking and form encoding.

#include "proxy/core/urls.h"

#include <gtest/gtest.h>

#include <string>

using wexaproxy::FormField;
using wexaproxy::formUrlEncode;
using wexaproxy::hostOf;
using wexaproxy::normalizeUrl;
using wexaproxy::withQuery;

namespace {

std::string accepted(const std::string& raw) {
    wexaproxy::UrlCheck check = normalizeUrl(raw);
    EXPECT_TRUE(check.ok) << raw << ": " << check.error;
    return check.url;
}

std::string refused(const std::string& raw) {
    wexaproxy::UrlCheck check = normalizeUrl(raw);
    EXPECT_FALSE(check.ok) << raw << " gave " << check.url;
    return check.error;
}

}  // namespace

TEST(UrlSchemes, PlainHttpAndHttpsPassUnchanged) {
    EXPECT_EQ(accepted("http://example.org/a/b.html?x=1"), "http://example.org/a/b.html?x=1");
    EXPECT_EQ(accepted("https://example.org/"), "https://example.org/");
    EXPECT_EQ(accepted("HTTP://Example.org/"), "http://Example.org/");
}

TEST(UrlSchemes, SchemeTypedAfterTheBrowsersPrefixIsTheOneMeant) {
    EXPECT_EQ(accepted("http://https://host/x"), "https://host/x");
    EXPECT_EQ(accepted("http://http://host/x"), "http://host/x");
    EXPECT_EQ(accepted("http://HTTPS://host"), "https://host");
}

TEST(UrlSchemes, OtherSchemesAreRefusedWhereverTheyStand) {
    for (const char* raw : {"file:///etc/passwd", "http://file:///etc/passwd", "http://ftp://host/",
                            "ftp://host/", "http://javascript:alert(1)", "gopher://h/",
                            "http://file:/etc/passwd", "http://https://file:///x"}) {
        EXPECT_EQ(refused(raw), "Only http and https addresses are allowed") << raw;
    }
}

TEST(UrlSchemes, HostWithPortOrUserIsNotAScheme) {
    EXPECT_EQ(accepted("http://localhost:8080/x"), "http://localhost:8080/x");
    EXPECT_EQ(accepted("localhost:8080/x"), "http://localhost:8080/x");
    EXPECT_EQ(accepted("http://user:secret@host/"), "http://user:secret@host/");
    EXPECT_EQ(accepted("example.org/page"), "http://example.org/page");
}

TEST(UrlSafety, ControlCharactersAreRefused) {
    for (std::string raw :
         {std::string("http://h/a\rHost: evil"), std::string("http://h/\nX: y"), std::string("http://h/\t"),
          std::string("http://h/\x7f"), std::string("http://h/\0x", 11)}) {
        EXPECT_EQ(refused(raw), "Address holds control characters");
    }
}

TEST(UrlSafety, BlanksAndUnsafeBytesInThePathAreEncoded) {
    EXPECT_EQ(accepted("  http://h/a b/c\"d<e>{|}^`\\?q=x y  "),
              "http://h/a%20b/c%22d%3Ce%3E%7B%7C%7D%5E%60%5C?q=x%20y");
    EXPECT_EQ(accepted("http://h/caf\xc3\xa9"), "http://h/caf%C3%A9");
    EXPECT_EQ(accepted("http://h/already%20encoded"), "http://h/already%20encoded");
}

TEST(UrlSafety, FragmentIsDropped) {
    EXPECT_EQ(accepted("http://h/page.html#part"), "http://h/page.html");
}

TEST(UrlSafety, MissingOrBrokenHostIsRefused) {
    EXPECT_EQ(refused("http://"), "Address has no host name");
    EXPECT_EQ(refused("http://?q=1"), "Address has no host name");
    EXPECT_EQ(refused("   "), "No address given");
    EXPECT_EQ(refused("http://ho st/"), "Blank in host name");
    EXPECT_EQ(refused("http://h/" + std::string(9000, 'a')), "Address too long");
}

TEST(UrlHost, HostIsTakenWithoutUserPortAndPath) {
    EXPECT_EQ(hostOf("http://user:pw@example.org:81/x?y"), "example.org");
    EXPECT_EQ(hostOf("https://h"), "h");
    EXPECT_EQ(hostOf("http://[::1]:80/"), "[::1]");
}

TEST(FormEncoding, PairsArePercentEncodedWithPlusForBlank) {
    std::vector<FormField> fields = {{"name", "Jo Smith"},
                                     {"q&x", "a=b&c%d+e"},
                                     {"empty", ""},
                                     {"safe", "AZaz09*-._"},
                                     {"bytes", std::string("\xc3\xa9\n\0", 4)}};
    EXPECT_EQ(formUrlEncode(fields),
              "name=Jo+Smith&q%26x=a%3Db%26c%25d%2Be&empty=&safe=AZaz09*-._&bytes=%C3%A9%0A%00");
    EXPECT_EQ(formUrlEncode({}), "");
}

TEST(FormEncoding, MultipartPartsNameTheirFieldsAndAvoidTheBoundary) {
    std::vector<FormField> fields = {{"title", "two words\r\nline"}, {"odd\"name\n", ""}};
    EXPECT_EQ(wexaproxy::formMultipartEncode(fields, "XyZ"),
              "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\ntwo words\r\nline\r\n"
              "--XyZ\r\nContent-Disposition: form-data; name=\"odd%22name%0A\"\r\n\r\n\r\n"
              "--XyZ--\r\n");
    EXPECT_EQ(wexaproxy::formMultipartEncode({}, "b"), "--b--\r\n");
    const std::string first = wexaproxy::multipartBoundary({});
    const std::string other = wexaproxy::multipartBoundary({{"x", "data " + first + " data"}});
    EXPECT_NE(first, other);
    EXPECT_EQ(other.find(first + "\r"), std::string::npos);
    EXPECT_EQ(("data " + first + " data").find(other), std::string::npos);
}

TEST(FormEncoding, GetFormReplacesTheActionsQueryAndFragment) {
    EXPECT_EQ(withQuery("http://h/s", "a=1"), "http://h/s?a=1");
    EXPECT_EQ(withQuery("http://h/s?old=1#frag", "a=1"), "http://h/s?a=1");
    EXPECT_EQ(withQuery("http://h/s", ""), "http://h/s?");
}
