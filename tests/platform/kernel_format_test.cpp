/*
 * Tests FormatW, which formats printf-style conversions into a UTF-16 string from arguments of
 * mixed types: narrow and wide strings, characters, integers of several widths, booleans and
 * pointers. It also tests NKDbgPrintfW, which formats the same way and hands each finished message
 * to the installed log sink, and CapturingLogSink, which keeps those messages exactly as written.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/debug_log.h"
#include "platform/kernel/wide_format.h"

using platform::FormatW;

TEST(WideFormat, ConversionsAndFlags) {
    const std::u16string name = u"한국 KBS";
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    // Negative values under %x and %u print as 32-bit unsigned. A conversion with no argument left
    // prints nothing. An unknown conversion and a lone % are kept as written. %s accepts an
    // integer, and a bool prints as 1.
    const Case cases[] = {
        {FormatW(u"%d|%i|%u", -5, 7, 4294967295U), u"-5|7|4294967295"},
        {FormatW(u"%x %X %#x", 48879, 48879, 255), u"beef BEEF 0xff"},
        {FormatW(u"%x", -1), u"ffffffff"},
        {FormatW(u"%u", -2), u"4294967294"},
        {FormatW(u"[%5d][%-5d][%05d]", 42, 42, -42), u"[   42][42   ][-0042]"},
        {FormatW(u"%s=%s", name, u"x"), u"한국 KBS=x"},
        {FormatW(u"%s", std::string("utf8 é")), u"utf8 é"},
        {FormatW(u"%c%c", u'A', char16_t(0x25B6)), u"A▶"},
        {FormatW(u"100%% %ld %I64d", 3L, 4LL), u"100% 3 4"},
        {FormatW(u"[%.3s][%6.2s]", u"abcdef", u"xyz"), u"[abc][    xy]"},
        {FormatW(u"VOL:%d", 10), u"VOL:10"},
        {FormatW(u"[CH:%s] %s", u"13", u"MBC"), u"[CH:13] MBC"},
        {FormatW(u"%d and %d", 1), u"1 and "},
        {FormatW(u"%q %", 1), u"%q %"},
        {FormatW(u"%s", 12), u"12"},
        {FormatW(u"%d", true), u"1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(WideFormat, PointerPrintsItsValue) {
    const void* p = reinterpret_cast<const void*>(0x1234abcd);
    // A pointer under %x prints its address in lowercase hex without a prefix.
    EXPECT_EQ(FormatW(u"0x%x", p), u"0x1234abcd");
}

TEST(DebugLog, CapturedTextIsExact) {
    platform::CapturingLogSink sink;
    platform::InstallLogSink(&sink);
    NKDbgPrintfW(u"[TDMB_IF] Inited!\r\n");
    NKDbgPrintfW(u"!!!! this->m_lpCmdLine = %s\r\n", u"1");
    // The sink is uninstalled before it is read, so nothing logged later can land in it.
    platform::InstallLogSink(nullptr);
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"[TDMB_IF] Inited!\r\n");
    EXPECT_EQ(texts[1], u"!!!! this->m_lpCmdLine = 1\r\n");
}
