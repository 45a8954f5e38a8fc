// Commands wait for the mail page in order; a page that never becomes ready
// keeps only the newest ones.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mail_host/mail_host.hpp"

namespace kova_desktop::mail_host {
namespace {

using Json = nlohmann::json;

Json compose(int n) { return Json{{"type", "compose"}, {"mailto", "mailto:" + std::to_string(n) + "@example.com"}}; }

TEST(MailCommandQueue, KeepsTheNewestEightInOrderAndEmptiesOnTake) {
    MailCommandQueue queue;
    for (int n = 1; n <= 10; ++n) queue.post(compose(n));
    std::vector<Json> expected;
    for (int n = 3; n <= 10; ++n) expected.push_back(compose(n));
    EXPECT_EQ(queue.take(), expected);
    EXPECT_TRUE(queue.take().empty());
}

TEST(MailCommandQueue, OnlyObjectsAreQueued) {
    MailCommandQueue queue;
    for (const Json& value : {Json("compose"), Json::array({compose(1)}), Json(nullptr), Json(3)}) queue.post(value);
    EXPECT_TRUE(queue.take().empty());
}

}  // namespace
}  // namespace kova_desktop::mail_host
