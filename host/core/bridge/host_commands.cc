#include "bridge/host_commands.h"

#include <algorithm>
#include <utility>

#include "base/worker.h"

namespace mirvo {

using nlohmann::json;

// How the page's list shows one class (found by the JSON library next to ShelvedClass).
void to_json(json& out, const ShelvedClass& c) {
  out = {{"id", c.id}, {"className", c.class_name}, {"count", c.count}};
}

namespace {

// The shelf's classes in the order of their ids.
Result<std::vector<ShelvedClass>> sorted_list(const ClassShelf& shelf) {
  Result<std::vector<ShelvedClass>> listed = shelf.list();
  if (listed.ok()) {
    std::sort(listed.value().begin(), listed.value().end(),
              [](const ShelvedClass& a, const ShelvedClass& b) { return a.id < b.id; });
  }
  return listed;
}

}  // namespace

void add_host_commands(CommandBridge& bridge, const StateStore& store, const ClassShelf& shelf,
                       WindowHandlers window, const SheetReader& sheet_reader,
                       const SchoolFiles& school) {
  // __HOST__.invoke's commands. The state commands run at once on the UI thread: a save
  // happens on every keystroke and is one small rename.
  bridge.add({"load_state", {}, [store](const json&, const CommandReply& reply) {
                reply(answer_of(store.load_state()));
              }});
  bridge.add({"save_state", {"contents"}, [store](const json& args, const CommandReply& reply) {
                reply(answer_of(store.save_state(text_arg(args, "contents"))));
              }});
  // The shelf of the other classes, every command on a worker: the list reads every class,
  // photos included, and a class with photos written to a slow stick would hold up the window.
  bridge.add({"list_classes", {}, [shelf](const json&, CommandReply reply) {
                run_on_worker(
                    "list_classes", [shelf] { return answer_of(sorted_list(shelf)); },
                    std::move(reply));
              }});
  bridge.add({"read_class", {"id"}, [shelf](const json& args, CommandReply reply) {
                run_on_worker(
                    "read_class",
                    [shelf, id = text_arg(args, "id")] { return answer_of(shelf.read(id)); },
                    std::move(reply));
              }});
  bridge.add({"write_class", {"id", "contents"}, [shelf](const json& args, CommandReply reply) {
                run_on_worker(
                    "write_class",
                    [shelf, id = text_arg(args, "id"), contents = text_arg(args, "contents")] {
                      return answer_of(shelf.write(id, contents));
                    },
                    std::move(reply));
              }});
  bridge.add({"remove_class", {"id"}, [shelf](const json& args, CommandReply reply) {
                run_on_worker(
                    "remove_class",
                    [shelf, id = text_arg(args, "id")] { return answer_of(shelf.remove(id)); },
                    std::move(reply));
              }});
  // A spreadsheet file the page was given ({name, data} with the bytes in base64), read into
  // its grid by a sandboxed child process: the window's process never parses it.
  bridge.add({"read_sheet", {"name", "data"}, [sheet_reader](const json& args, CommandReply reply) {
                run_on_worker(
                    "read_sheet",
                    [sheet_reader, name = text_arg(args, "name"), data = text_arg(args, "data")] {
                      return read_sheet_file(sheet_reader, name, data);
                    },
                    std::move(reply));
              }});
  // The school's class files and lists, from its folders and the removable drives: listed
  // under ids that only the host can turn back into files, each read as the shelf reads a
  // class file or read_sheet a list. A folder on a slow drive never holds up the window.
  bridge.add({"list_school_files", {}, [school](const json&, CommandReply reply) {
                run_on_worker(
                    "list_school_files",
                    [school] { return CommandAnswer::success(school_files_answer(school.list())); },
                    std::move(reply));
              }});
  bridge.add(
      {"read_school_file", {"id"}, [school, sheet_reader](const json& args, CommandReply reply) {
         run_on_worker(
             "read_school_file",
             [school, sheet_reader, id = text_arg(args, "id")] {
               return read_school_file(school, sheet_reader, id);
             },
             std::move(reply));
       }});
  bridge.add(
      {"export_class_file", {"suggestedName", "contents"}, std::move(window.export_class_file)});

  // The direct calls, which the page's script sends under their own names.
  bridge.add({"setFullscreen", {}, std::move(window.set_fullscreen), Channel::direct});
  bridge.add({"isFullscreen", {}, std::move(window.is_fullscreen), Channel::direct});
  bridge.add({"alert", {}, std::move(window.alert), Channel::direct});
}

}  // namespace mirvo
