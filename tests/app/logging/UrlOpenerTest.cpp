/*
 * Checks that an offline run refuses to open a web address and logs the refusal with the address.
 */
#include "LogFixture.h"

#include "support/Logger.h"
#include "support/UrlOpener.h"

namespace {

using UrlOpenerTest = LogFixture;

TEST_F(UrlOpenerTest, OfflineRunOpensNoWebAddress)
{
    // The variable must come from the test run's environment; without it the test stops before the
    // open call.
    ASSERT_EQ(qEnvironmentVariable("TESSARO_OFFLINE"), "1");
    Logger logger;
    EXPECT_FALSE(UrlOpener::current().open(QUrl("http://127.0.0.1:9/news.htm")));
    EXPECT_TRUE(readAll(logger.filePath())
                    .endsWith("00:30:00.000 Offline: not opening http://127.0.0.1:9/news.htm\n"));
}

} // namespace
