// Tests of the command table: refusal, lookup, argument extraction, answers, and the two state
// commands wired to a real store.
#include "bridge/command_bridge.h"
#include "data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/host_commands.h"
#include "scratch.h"
#include "storage/data_dir.h"
#include "storage/state_store.h"

namespace mirvo {
namespace {

using nlohmann::json;

// Collects every answer a call delivers, so that a test can check there was exactly one.
struct Answers {
  std::vector<CommandAnswer> got;

  // The callback writes through `this`, so the Answers object must stay in scope and unmoved for
  // as long as the bridge or a handler may still call the reply.
  CommandReply reply() {
    return [this](CommandAnswer answer) { got.push_back(std::move(answer)); };
  }

  // The single answer's error text, or a description of what came instead.
  std::string only_error() const {
    // A wrong number of answers becomes a text such as "<0 answers>". It cannot equal an expected
    // error, so the caller's comparison fails with a readable message instead of indexing an empty
    // vector.
    if (got.size() != 1) {
      return "<" + std::to_string(got.size()) + " answers>";
    }
    // Reading the wrong side of a Result throws BadResultAccess, so ok() decides which accessor is
    // used. An unexpected success is shown as its JSON, for example "<result null>".
    return got[0].ok() ? "<result " + got[0].value().dump() + ">" : got[0].error().text;
  }

  // The single answer's result, or a string describing what came instead.
  json only_result() const {
    if (got.size() != 1) {
      return "<" + std::to_string(got.size()) + " answers>";
    }
    // Both branches must have the same type, hence the explicit json around the failure text. A
    // test comparing with json(nullptr) or json(true) then sees a differing string, not an
    // exception.
    return got[0].ok() ? got[0].value() : json("<failure " + got[0].error().text + ">");
  }
};

// A bridge with recording commands shaped like the real ones: one without arguments, one with
// "contents", and one with "suggestedName" then "contents".
class CommandBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, keys] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"load_state", {}},
             {"save_state", {"contents"}},
             {"export_class_file", {"suggestedName", "contents"}},
         }) {
      // The handler captures its own copies of the name and keys, because it runs long after the
      // temporary vector behind this loop is gone.
      bridge_.add({name, keys,
                   [this, name = name, keys = keys](const json& args, const CommandReply& reply) {
                     // The keys are read in the table's order, not the order of the call's object.
                     // For export_class_file, texts[0] is therefore the suggestedName and texts[1]
                     // the contents. text_arg is used without a check of its own, since the bridge
                     // has already refused calls whose declared keys are missing or not strings.
                     std::vector<std::string> texts;
                     for (const std::string& key : keys) {
                       texts.push_back(text_arg(args, key));
                     }
                     runs_.push_back({name, texts});
                     // The answer echoes the extracted texts as a JSON array, so one call shows
                     // both what the handler received and that its result came back unchanged:
                     // {"contents":"x"} gives ["x"].
                     reply(CommandAnswer::success(json(texts)));
                   }});
    }
  }

  struct Run {
    std::string name;
    std::vector<std::string> args;
  };

  CommandBridge bridge_;
  // One entry per handler run. The refusal tests rely on this staying empty to show that a failed
  // call stopped before reaching its handler.
  std::vector<Run> runs_;
};

// The check of the calling document comes before lookup and before argument checks. Each case
// differs in what would happen next (success, a missing key, an unknown name), yet the refusal
// text has the same form, so an outside document learns nothing about which commands exist.
TEST_F(CommandBridgeTest, CallsFromOtherDocumentsAreRefusedFirst) {
  struct Case {
    std::string name;
    json args;
  };
  const std::vector<Case> cases = {
      {"save_state", {{"contents", "x"}}},  // would succeed from the page
      {"save_state", json::object()},       // would fail on its arguments
      {"load_state", nullptr},
      {"Load_State", nullptr},  // would not be found
      {"", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command \"" + c.name + "\" args " + c.args.dump());
    Answers answers;
    bridge_.call(Channel::invoke, c.name, c.args, /*from_embedded_page=*/false, answers.reply());
    // The name is put into the text as given, so the empty name yields "Command  not allowed by
    // ACL" with two spaces.
    EXPECT_EQ(answers.only_error(), "Command " + c.name + " not allowed by ACL");
  }
  EXPECT_TRUE(runs_.empty());
}

// Lookup is by exact match: a change of case, a space at either end, a prefix such as "load" or
// the empty string finds nothing.
TEST_F(CommandBridgeTest, UnknownNamesAreNotFound) {
  const std::vector<std::string> cases = {
      "Load_State", "LOAD_STATE", "load_state ", " load_state", "loadState", "load", "", "open",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE("command \"" + name + "\"");
    Answers answers;
    // The arguments would satisfy save_state and the call counts as coming from the page, which
    // leaves the name as the sole reason for failure. The nested braces build the object
    // {"contents":"x"}, because the JSON library turns a list of pairs that start with a string
    // into an object.
    bridge_.call(Channel::invoke, name, {{"contents", "x"}}, true, answers.reply());
    EXPECT_EQ(answers.only_error(), "Command " + name + " not found");
  }
  EXPECT_TRUE(runs_.empty());
}

// Declared keys are checked in table order and the first missing one ends the call. With
// {"contents":"x"}, export_class_file reports suggestedName; with just suggestedName present, it
// reports contents.
TEST_F(CommandBridgeTest, MissingArgumentsNameTheFirstMissingKey) {
  struct Case {
    std::string name;
    json args;
    std::string expected;
  };
  const std::string save_missing =
      "invalid args `contents` for command `save_state`: command save_state missing required key "
      "contents";
  const std::string export_missing_name =
      "invalid args `suggestedName` for command `export_class_file`: command export_class_file "
      "missing required key suggestedName";
  const std::string export_missing_contents =
      "invalid args `contents` for command `export_class_file`: command export_class_file "
      "missing required key contents";
  // Null, an array, a number and a plain string hold no members, so they give the same text as an
  // empty object and not a separate error. Keys are case sensitive: "Contents" does not stand in
  // for "contents".
  const std::vector<Case> cases = {
      {"save_state", json::object(), save_missing},
      {"save_state", nullptr, save_missing},
      {"save_state", {{"other", "x"}}, save_missing},
      {"save_state", {{"Contents", "x"}}, save_missing},
      {"save_state", json::array({"x"}), save_missing},
      {"save_state", 5, save_missing},
      {"save_state", "contents", save_missing},
      {"export_class_file", json::object(), export_missing_name},
      {"export_class_file", {{"contents", "x"}}, export_missing_name},
      {"export_class_file", {{"suggestedName", "a.sinif"}}, export_missing_contents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " args " + c.args.dump());
    Answers answers;
    bridge_.call(Channel::invoke, c.name, c.args, true, answers.reply());
    EXPECT_EQ(answers.only_error(), c.expected);
  }
  EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandBridgeTest, NonStringArgumentsGiveTheTypeMismatch) {
  struct Case {
    std::string name;
    json args;
    std::string key;
    std::string detail;
  };
  // Integers, negative numbers and fractions are all reported as "number". A key that is present
  // with the value null is a type mismatch, not a missing key.
  const std::vector<Case> cases = {
      {"save_state", {{"contents", 5}}, "contents", "type must be string, but is number"},
      {"save_state", {{"contents", -5}}, "contents", "type must be string, but is number"},
      {"save_state", {{"contents", 5.5}}, "contents", "type must be string, but is number"},
      {"save_state", {{"contents", nullptr}}, "contents", "type must be string, but is null"},
      {"save_state",
       {{"contents", json::array()}},
       "contents",
       "type must be string, but is array"},
      {"save_state",
       {{"contents", json::object()}},
       "contents",
       "type must be string, but is object"},
      {"save_state", {{"contents", true}}, "contents", "type must be string, but is boolean"},
      // The first key decides even when both are wrong.
      {"export_class_file",
       {{"suggestedName", 1}, {"contents", 2}},
       "suggestedName",
       "type must be string, but is number"},
      {"export_class_file", {{"contents", false}}, "suggestedName", ""},
      {"export_class_file",
       {{"suggestedName", "a"}, {"contents", false}},
       "contents",
       "type must be string, but is boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " args " + c.args.dump());
    Answers answers;
    bridge_.call(Channel::invoke, c.name, c.args, true, answers.reply());
    std::string prefix = "invalid args `" + c.key + "` for command `" + c.name + "`: ";
    std::string error = answers.only_error();
    // This must stop the test on a mismatch: the substr call below throws std::out_of_range if the
    // error is shorter than the prefix.
    ASSERT_TRUE(error.starts_with(prefix)) << error;
    // An empty detail marks the case where suggestedName is absent. That is a missing key and not
    // a mismatch, so just the prefix naming the key is checked here.
    if (!c.detail.empty()) {
      EXPECT_EQ(error.substr(prefix.size()), c.detail);
    }
    // The JSON library starts its exception texts with a tag such as
    // "[json.exception.type_error.302]". The answer must carry the plain description without it.
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
  EXPECT_TRUE(runs_.empty());
}

TEST_F(CommandBridgeTest, GoodArgumentsReachTheHandlerInTableOrder) {
  struct Case {
    std::string name;
    json args;
    std::vector<std::string> expected;
  };
  // 3 * 1024 * 1024 is 3145728 characters, enough to show that a large text reaches the handler
  // whole.
  const std::string big(size_t{3} * 1024 * 1024, 'p');
  // load_state declares no keys, so its arguments are not inspected: null, an array or a stray
  // number still run it. For save_state an empty string counts as present, and the undeclared
  // member "other" is ignored although it is not a string.
  const std::vector<Case> cases = {
      {"load_state", nullptr, {}},
      {"load_state", json::object(), {}},
      {"load_state", {{"anything", 5}}, {}},
      {"load_state", json::array({1}), {}},
      {"save_state", {{"contents", ""}}, {""}},
      {"save_state", {{"contents", "x"}, {"other", 5}}, {"x"}},
      {"save_state", {{"contents", "Sınıfım \xF0\x9F\x8E\x88"}}, {"Sınıfım \xF0\x9F\x8E\x88"}},
      {"save_state", {{"contents", big}}, {big}},
      // Member order in the object does not matter; the table's order does.
      {"export_class_file",
       {{"contents", "body"}, {"suggestedName", "Sınıfım.sinif"}},
       {"Sınıfım.sinif", "body"}},
  };
  for (const Case& c : cases) {
    std::string shown = c.args.dump();
    // Cutting the dump to 80 bytes keeps the 3 MiB case from flooding a failure report.
    SCOPED_TRACE(c.name + " args " + shown.substr(0, 80));
    // The fixture's bridge serves the whole loop, so earlier runs are dropped; otherwise the size
    // check below would count them too.
    runs_.clear();
    Answers answers;
    bridge_.call(Channel::invoke, c.name, c.args, true, answers.reply());
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].name, c.name);
    EXPECT_EQ(runs_[0].args, c.expected);
    EXPECT_EQ(answers.only_result(), json(c.expected));
  }
}

// Whatever a handler does, the caller gets one answer and no exception. A throw before any answer
// becomes a failure, and after the first answer both a second reply and a throw are dropped.
TEST(CommandBridge, EveryCallGetsExactlyOneAnswer) {
  struct Case {
    const char* label;
    CommandHandler run;
    bool ok;
    std::string error_part;  // a piece the failure text must contain
  };
  const std::vector<Case> cases = {
      {"throws a standard exception",
       [](const json&, const CommandReply&) { throw std::runtime_error("disk on fire"); }, false,
       "disk on fire"},
      {"throws something else", [](const json&, const CommandReply&) { throw 42; }, false,
       "broken"},
      {"answers and then throws",
       [](const json&, const CommandReply& reply) {
         // The success has already been delivered when the exception comes, so the result stays
         // true and no error is added.
         reply(CommandAnswer::success(true));
         throw std::runtime_error("after the answer");
       },
       true, ""},
      {"answers twice",
       [](const json&, const CommandReply& reply) {
         // The order matters: the failure comes first and must win, so the later success cannot
         // turn the outcome into ok.
         reply(Error{"broken", "first"});
         reply(CommandAnswer::success(true));
       },
       false, "first"},
      {"answers with a failure",
       [](const json&, const CommandReply& reply) {
         reply(Error{"broken", "its own text"});
       },
       false, "its own text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new bridge for each case, because the cases register different handlers under the same
    // name.
    CommandBridge bridge;
    bridge.add({"broken", {}, c.run});
    Answers answers;
    // The page waits for an answer and not for a C++ exception, so call must catch both
    // std::exception types and other thrown values, such as the int 42.
    EXPECT_NO_THROW(bridge.call(Channel::invoke, "broken", nullptr, true, answers.reply()));
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].ok(), c.ok);
    // Reading error() on a success would throw, so the text is examined just for failing cases.
    // The thrown int carries no text; its case merely requires the command's name in the message.
    if (!c.ok) {
      EXPECT_NE(answers.got[0].error().text.find(c.error_part), std::string::npos)
          << answers.got[0].error();
    }
  }
}

// A command may keep its reply and answer after call has returned. The limit of one answer must
// therefore travel with the reply itself and cannot depend on state that lives only during the
// call.
TEST(CommandBridge, ALaterAnswerArrivesOnce) {
  CommandBridge bridge;
  CommandReply kept;
  // The reply is taken by value here, unlike in the other handlers, so that it can be moved out
  // and kept beyond the call.
  bridge.add({"later", {"contents"}, [&kept](const json&, CommandReply reply) {
                kept = std::move(reply);
              }});
  Answers answers;
  bridge.call(Channel::invoke, "later", {{"contents", "x"}}, true, answers.reply());
  EXPECT_TRUE(answers.got.empty()) << "the command has not answered yet";
  // Stops the test if the handler did not run, since `kept` would then be empty when called below.
  ASSERT_TRUE(kept);
  // The two values differ on purpose: if the second answer replaced the first, the result would be
  // true instead of false.
  kept(CommandAnswer::success(false));
  kept(CommandAnswer::success(true));
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.only_result(), json(false));
}

TEST(ExtractStringArg, AFailureHasNoValueToRead) {
  const std::vector<json> cases = {json::object(), {{"contents", 5}}, nullptr};
  for (const json& args : cases) {
    SCOPED_TRACE(args.dump());
    // The subject of the failure is the command name passed in, not the key; the key appears in
    // the error text that the bridge tests check.
    Result<std::string_view> arg = extract_string_arg(args, "save_state", "contents");
    ASSERT_FALSE(arg.ok());
    EXPECT_EQ(arg.error().subject, "save_state");
    EXPECT_THROW((void)arg.value(), BadResultAccess);
  }
  // A named object, not a temporary: the result holds a std::string_view, which owns no text, so
  // the arguments must still exist when the value is compared.
  const json args = {{"contents", "value"}};
  Result<std::string_view> arg = extract_string_arg(args, "save_state", "contents");
  ASSERT_TRUE(arg.ok()) << arg.error();
  EXPECT_EQ(arg.value(), "value");
  EXPECT_THROW((void)arg.error(), BadResultAccess);
}

// Messages as the transport receives them: routed by their kind, and answered once whatever
// their members hold, a kind or command name that is not text included.
TEST(CommandBridge, MessagesAreRoutedByTheirKind) {
  CommandBridge bridge;
  std::vector<std::string> ran;
  bridge.add({"alert",
              {},
              [&ran](const json& args, const CommandReply& reply) {
                // The dump shows which part of the message a handler gets. A direct call receives
                // the whole message, "kind" included, while an invoke call receives just its
                // "args" member.
                ran.push_back("alert " + args.dump());
                reply(CommandAnswer::success(nullptr));
              },
              Channel::direct});
  bridge.add({"save_state", {"contents"}, [&ran](const json& args, const CommandReply& reply) {
                ran.push_back("save_state " + args.dump());
                reply(CommandAnswer::success(nullptr));
              }});
  struct Case {
    const char* message;
    std::string expected;  // the failure text, or empty for an answer
    std::string run;       // what reached a handler, if anything
  };
  // The kind "invoke" takes the name from "command"; another kind is itself the name, looked up
  // among direct calls. Names that are not text are printed as JSON, so 5 gives "Command 5 not
  // found". A missing command prints as "null", whereas a null or missing kind gives an empty name
  // and thus two spaces. A message that is not an object has no kind to route by and is reported
  // as malformed.
  const std::vector<Case> cases = {
      {R"({"kind":"invoke","command":"save_state","args":{"contents":"x"}})", "",
       R"(save_state {"contents":"x"})"},
      {R"({"kind":"alert","text":"Merhaba"})", "", R"(alert {"kind":"alert","text":"Merhaba"})"},
      {R"({"kind":"invoke","command":"alert","args":{}})", "Command alert not found", ""},
      {R"({"kind":"save_state","contents":"x"})", "Command save_state not found", ""},
      {R"({"kind":"invoke","args":{}})", "Command null not found", ""},
      {R"({"kind":"invoke","command":["save_state"]})", R"(Command ["save_state"] not found)", ""},
      {R"({"kind":5})", "Command 5 not found", ""},
      {R"({"kind":null})", "Command  not found", ""},
      {R"({"kind":{"kind":"alert"}})", R"(Command {"kind":"alert"} not found)", ""},
      {R"({})", "Command  not found", ""},
      {R"([{"kind":"alert"}])", "malformed bridge message", ""},
      {R"("alert")", "malformed bridge message", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ran.clear();
    Answers answers;
    bridge.call_message(json::parse(c.message), true, answers.reply());
    if (c.expected.empty()) {
      EXPECT_EQ(answers.only_result(), json(nullptr));
    } else {
      EXPECT_EQ(answers.only_error(), c.expected);
    }
    // A case leads to one handler run or to none, so the expected list has either the single entry
    // or nothing.
    EXPECT_EQ(ran, c.run.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.run});
  }
  Answers refused;
  // The check of the calling document also covers messages, and direct calls as well as commands:
  // alert is registered and would run from the page.
  bridge.call_message(json::parse(R"({"kind":"alert","text":"x"})"), false, refused.reply());
  EXPECT_EQ(refused.only_error(), "Command alert not allowed by ACL");
  // Text that is not UTF-8 in a name that is not text still gives an answer with a text.
  Answers odd;
  // By default the JSON library throws when it dumps text that is not valid UTF-8. The expected
  // text has the bytes EF BF BD, the replacement character U+FFFD, in place of FF, so the error
  // can still be sent as text.
  bridge.call_message({{"kind", {{"x", "\xFF"}}}}, true, odd.reply());
  EXPECT_EQ(odd.only_error(), "Command {\"x\":\"\xEF\xBF\xBD\"} not found");
}

// A name is found only on the channel it was registered for. load_state is added without a channel
// and is not reachable as a direct call, and isFullscreen is not reachable through invoke.
TEST(CommandBridge, DirectCallsAndCommandsDoNotReachEachOther) {
  CommandBridge bridge;
  std::vector<std::string> ran;
  bridge.add({"isFullscreen",
              {},
              [&ran](const json&, const CommandReply& reply) {
                ran.emplace_back("direct");
                reply(CommandAnswer::success(true));
              },
              Channel::direct});
  bridge.add({"load_state", {}, [&ran](const json&, const CommandReply& reply) {
                ran.emplace_back("invoke");
                reply(CommandAnswer::success(nullptr));
              }});
  struct Case {
    Channel channel;
    std::string name;
    bool from_page;
    std::string expected;  // the failure text, or empty for an answer
  };
  const std::vector<Case> cases = {
      {Channel::direct, "isFullscreen", true, ""},
      {Channel::invoke, "isFullscreen", true, "Command isFullscreen not found"},
      {Channel::direct, "load_state", true, "Command load_state not found"},
      {Channel::direct, "isFullscreen", false, "Command isFullscreen not allowed by ACL"},
      {Channel::direct, "", true, "Command  not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers answers;
    bridge.call(c.channel, c.name, {{"kind", c.name}}, c.from_page, answers.reply());
    if (c.expected.empty()) {
      EXPECT_EQ(answers.only_result(), json(true));
    } else {
      EXPECT_EQ(answers.only_error(), c.expected);
    }
  }
  // `ran` is not cleared between cases, so this covers the whole loop: one direct run from the
  // first case, and no handler reached by the other four.
  EXPECT_EQ(ran, std::vector<std::string>{"direct"});
}

// Every kind of result an operation gives becomes the same answer: the value as JSON, or the
// error unchanged.
TEST(AnswerOf, CarriesTheValueOrTheError) {
  const Error denied{"/data/siniflar/c1.sinif", "Permission denied (os error 13)"};
  struct Case {
    const char* label;
    CommandAnswer answer;
    std::optional<json> expected;  // nothing: the answer is `denied`
  };
  // A result without a value and an empty optional both become JSON null. Text stays text: "{}" is
  // answered as a string of two characters and is not parsed into an object.
  const std::vector<Case> cases = {
      {"done", answer_of(Result<Nothing>::success({})), json(nullptr)},
      {"text", answer_of(Result<std::string>::success("Öğle")), json("Öğle")},
      {"no text", answer_of(Result<std::optional<std::string>>::success(std::nullopt)),
       json(nullptr)},
      {"some text", answer_of(Result<std::optional<std::string>>::success("{}")), json("{}")},
      {"a list", answer_of(Result<std::vector<int>>::success({3, 1})), json({3, 1})},
      {"failed, nothing", answer_of(Result<Nothing>(denied)), std::nullopt},
      {"failed, text", answer_of(Result<std::string>(denied)), std::nullopt},
      {"failed, optional", answer_of(Result<std::optional<std::string>>(denied)), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An expected json(nullptr) is still an engaged optional and so means success with null;
    // std::nullopt is the one that means failure.
    if (c.expected) {
      ASSERT_TRUE(c.answer.ok()) << c.answer.error();
      EXPECT_EQ(c.answer.value(), *c.expected);
    } else {
      ASSERT_FALSE(c.answer.ok()) << c.answer.value().dump();
      EXPECT_EQ(c.answer.error().subject, denied.subject);
      EXPECT_EQ(c.answer.error().text, denied.text);
    }
  }
}

using test_support::read_bytes;
using test_support::TempDir;

// The real state commands on a store whose data directory is in a fresh temporary directory.
class StateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // base path.
    ASSERT_FALSE(temp_.path().empty()) << "cannot make a temporary directory";
    // Must be set before data_dir() is used below; with an empty base the store would be pointed
    // at "/org.mirvo.Test", directly under the root.
    base_ = temp_.path();
    add_host_commands(bridge_, StateStore(test_support::data_folder(data_dir())),
                      ClassShelf(test_support::data_folder(data_dir())), {});
  }

  std::string data_dir() const { return base_ + "/org.mirvo.Test"; }
  std::string state_path() const { return data_dir() + "/sinif-durumu.json"; }

  CommandAnswer call(std::string_view name, const json& args, bool from_page = true) const {
    // The collector is local, so this helper suits commands that answer before bridge_.call
    // returns. An answer arriving later would write to a destroyed object.
    Answers answers;
    bridge_.call(Channel::invoke, name, args, from_page, answers.reply());
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function that
    // returns a value. The next line therefore supplies a failure of its own when no answer came.
    EXPECT_EQ(answers.got.size(), 1u) << name << " " << args.dump().substr(0, 80);
    return answers.got.empty() ? CommandAnswer(Error{"broken", "<no answer>"}) : answers.got[0];
  }

  TempDir temp_{"mirvo-bridge-test"};
  std::string base_;
  CommandBridge bridge_;
};

TEST_F(StateCommandsTest, LoadSaveLoad) {
  // The store passed in was a temporary: the commands must not depend on it.
  for (const json& args : {json(nullptr), json::object(), json{{"other", 1}}}) {
    SCOPED_TRACE("load_state args " + args.dump());
    CommandAnswer first = call("load_state", args);
    // Loading before anything was saved is a success with null, not an error, and repeating it
    // does not change that.
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(first.value().is_null()) << first.value().dump();
  }

  CommandAnswer saved = call("save_state", {{"contents", "{\"className\":\"Sınıfım\"}"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved.value().is_null()) << saved.value().dump();
  // The contents are stored byte for byte, without added quotes or escapes, even though they look
  // like JSON.
  EXPECT_EQ(read_bytes(state_path()), "{\"className\":\"Sınıfım\"}");

  CommandAnswer loaded = call("load_state", nullptr);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), json("{\"className\":\"Sınıfım\"}"));

  // An empty text is a text, not nothing.
  ASSERT_TRUE(call("save_state", {{"contents", ""}}).ok());
  loaded = call("load_state", nullptr);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), json(""));
}

TEST_F(StateCommandsTest, RefusedCallsTouchNothing) {
  // Known contents are stored first, so that a refused call that still wrote something would show
  // up as a changed file.
  ASSERT_TRUE(call("save_state", {{"contents", "kept"}}).ok());
  struct Case {
    std::string name;
    json args;
    bool from_page;
  };
  // The cases stop at different checks: a wrong type, a missing key, another document and an
  // unknown name. The last two carry valid arguments that would replace the file if they got
  // through.
  const std::vector<Case> cases = {
      {"save_state", {{"contents", 5}}, true},
      {"save_state", json::object(), true},
      {"save_state", {{"contents", "replaced"}}, false},
      {"Save_State", {{"contents", "replaced"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " args " + c.args.dump() + (c.from_page ? "" : " from elsewhere"));
    CommandAnswer answer = call(c.name, c.args, c.from_page);
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(read_bytes(state_path()), "kept");
  }
}

TEST_F(StateCommandsTest, RefusedLoadCreatesNoDirectory) {
  for (const auto& [name, from_page] :
       std::vector<std::pair<std::string, bool>>{{"load_state", false}, {"Load_State", true}}) {
    SCOPED_TRACE(name + (from_page ? "" : " from elsewhere"));
    EXPECT_FALSE(call(name, nullptr, from_page).ok());
    // The word struct is required, since stat also names the function called on the next line.
    struct stat status {};
    // A load that runs makes the data directory, so its absence shows that the refusal came before
    // the store was used.
    EXPECT_NE(stat(data_dir().c_str(), &status), 0) << "the command ran";
  }
}

TEST_F(StateCommandsTest, StoreFailuresAreTheStoreTexts) {
  // A directory is placed where the state file belongs, so reading and writing both fail with
  // EISDIR. Unlike a permission error, this also works when the tests run as root.
  ASSERT_TRUE(create_directories(state_path()).ok());
  CommandAnswer loaded = call("load_state", nullptr);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, os_error_text(EISDIR));
  CommandAnswer saved = call("save_state", {{"contents", "x"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, os_error_text(EISDIR));
}

TEST_F(StateCommandsTest, TheLastOfManySavesWins) {
  std::string large(size_t{6} * 1024 * 1024, 'z');
  for (int i = 1; i <= 10; ++i) {
    // The fifth text is over 6 MiB and the sixth is 10 bytes. A save that overwrote the file
    // without dropping its old length would leave a long tail of "z" behind, and the final
    // comparison would fail.
    std::string text = "{\"save\":" + std::to_string(i) + "}" + (i == 5 ? large : "");
    ASSERT_TRUE(call("save_state", {{"contents", text}}).ok()) << i;
  }
  CommandAnswer loaded = call("load_state", nullptr);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), json("{\"save\":10}"));
}

}  // namespace
}  // namespace mirvo
