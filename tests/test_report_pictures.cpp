// The pictures of the check report.
#include <gtest/gtest.h>

#include "rainseries/checking/report_pictures.h"

using namespace rainseries;

TEST(XmlEscape, EscapesMarkup) {
    EXPECT_EQ(xmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(xmlEscape("plain 123.txt"), "plain 123.txt");
}
