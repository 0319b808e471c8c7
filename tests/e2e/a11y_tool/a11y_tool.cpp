// a11y-tool: what the GUI tests do to the program's window through the
// accessibility interface (AT-SPI), which reaches the same controls on X11
// and Wayland without knowing where anything is drawn.
//
//   a11y-tool PID tree              the program's accessible tree, one node a line
//   a11y-tool PID states STEP...    the states of the node the steps lead to
//   a11y-tool PID do ACTION STEP... runs the node's action (e.g. "click")
//   a11y-tool PID text STEP...      the node's text (Text interface) or description
//
// A STEP is "role:name": the first node in breadth-first order below the
// previous step's node (the program's application node at first) with that
// role ("menu item", "push button", "check menu item": AT-SPI's role names
// as Debian 12 has them, on any release) and exactly that name; an empty
// role or name matches any.
// Exit status: 0 done, 1 no such node or action, 2 usage or bus errors.
// It runs as a process of its own so that each call connects to the test's
// private bus afresh.

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A web page's tree can be large and a broken application can answer
// slowly: searches stop after this many nodes, and every call waits at most
// the bus time-out below.
constexpr int kMaxNodes = 20000;
constexpr int kMaxDepth = 64;
constexpr int kCallTimeoutMs = 5000;

struct Step {
  std::string role;  // empty: any
  std::string name;  // empty: any
};

std::string take(gchar* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

std::string name_of(AtspiAccessible* node) { return take(atspi_accessible_get_name(node, nullptr)); }

// The role by the names AT-SPI gave its roles up to 2.46 (Debian 12), which
// the tests use; later releases renamed some of them.
std::string role_of(AtspiAccessible* node) {
  static constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
      {"button", "push button"},  // AT-SPI 2.5x (Debian 13)
  };
  std::string role = take(atspi_accessible_get_role_name(node, nullptr));
  for (const auto& [now, before] : kRenamed) {
    if (role == now) return std::string(before);
  }
  return role;
}

std::vector<AtspiAccessible*> children_of(AtspiAccessible* node) {
  std::vector<AtspiAccessible*> out;
  const int count = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < count && i < kMaxNodes; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) out.push_back(child);
  }
  return out;
}

// The application node of the process `pid`.
AtspiAccessible* application(pid_t pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  for (AtspiAccessible* app : children_of(desktop)) {
    if (found == nullptr && static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
      found = app;
    } else {
      g_object_unref(app);
    }
  }
  g_object_unref(desktop);
  return found;
}

bool matches(AtspiAccessible* node, const Step& step) {
  return (step.name.empty() || name_of(node) == step.name) && (step.role.empty() || role_of(node) == step.role);
}

// The first node below `root` (not `root` itself) that matches, breadth first.
AtspiAccessible* find_below(AtspiAccessible* root, const Step& step) {
  std::deque<std::pair<AtspiAccessible*, int>> queue;
  for (AtspiAccessible* child : children_of(root)) queue.emplace_back(child, 1);
  AtspiAccessible* found = nullptr;
  for (int seen = 0; !queue.empty() && seen < kMaxNodes; ++seen) {
    auto [node, depth] = queue.front();
    queue.pop_front();
    if (found == nullptr && matches(node, step)) {
      found = node;
      continue;
    }
    if (found == nullptr && depth < kMaxDepth) {
      for (AtspiAccessible* child : children_of(node)) queue.emplace_back(child, depth + 1);
    }
    g_object_unref(node);
  }
  for (auto& [node, depth] : queue) g_object_unref(node);
  return found;
}

AtspiAccessible* follow(AtspiAccessible* app, const std::vector<Step>& steps) {
  AtspiAccessible* node = g_object_ref(app);
  for (const Step& step : steps) {
    AtspiAccessible* next = find_below(node, step);
    g_object_unref(node);
    if (next == nullptr) return nullptr;
    node = next;
  }
  return node;
}

std::string states_of(AtspiAccessible* node) {
  std::string out;
  AtspiStateSet* set = atspi_accessible_get_state_set(node);
  GArray* states = atspi_state_set_get_states(set);
  for (guint i = 0; i < states->len; ++i) {
    const auto state = g_array_index(states, AtspiStateType, i);
    GEnumClass* type = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
    if (GEnumValue* value = g_enum_get_value(type, state)) {
      if (!out.empty()) out += ' ';
      out += value->value_nick;
    }
    g_type_class_unref(type);
  }
  g_array_free(states, TRUE);
  g_object_unref(set);
  return out;
}

void print_tree(AtspiAccessible* node, int depth, int& budget) {
  if (--budget < 0 || depth > kMaxDepth) return;
  std::printf("%*s%s \"%s\" [%s]\n", depth * 2, "", role_of(node).c_str(), name_of(node).c_str(),
              states_of(node).c_str());
  for (AtspiAccessible* child : children_of(node)) {
    print_tree(child, depth + 1, budget);
    g_object_unref(child);
  }
}

bool do_action(AtspiAccessible* node, const std::string& wanted) {
  AtspiAction* action = atspi_accessible_get_action_iface(node);
  if (action == nullptr) return false;
  bool done = false;
  const int count = atspi_action_get_n_actions(action, nullptr);
  for (int i = 0; i < count && !done; ++i) {
    if (take(atspi_action_get_action_name(action, i, nullptr)) == wanted) {
      done = atspi_action_do_action(action, i, nullptr);
    }
  }
  g_object_unref(action);
  return done;
}

std::string text_of(AtspiAccessible* node) {
  if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
    std::string out = take(atspi_text_get_text(text, 0, -1, nullptr));
    g_object_unref(text);
    return out;
  }
  return take(atspi_accessible_get_description(node, nullptr));
}

std::optional<Step> parse_step(const char* arg) {
  const char* colon = std::strchr(arg, ':');
  if (colon == nullptr) return std::nullopt;
  return Step{std::string(arg, colon), std::string(colon + 1)};
}

int usage() {
  std::fprintf(stderr, "usage: a11y-tool PID tree | states STEP... | do ACTION STEP... | text STEP...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[1]));
  const std::string command = argv[2];
  int first_step = 3;
  std::string action;
  if (command == "do") {
    if (argc < 4) return usage();
    action = argv[3];
    first_step = 4;
  } else if (command != "tree" && command != "states" && command != "text") {
    return usage();
  }
  std::vector<Step> steps;
  for (int i = first_step; i < argc; ++i) {
    auto step = parse_step(argv[i]);
    if (!step) return usage();
    steps.push_back(*step);
  }

  if (atspi_init() > 1) {
    std::fprintf(stderr, "a11y-tool: cannot reach the accessibility bus\n");
    return 2;
  }
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
  AtspiAccessible* app = application(pid);
  if (app == nullptr) {
    std::fprintf(stderr, "a11y-tool: process %d has no accessible application\n", static_cast<int>(pid));
    return 1;
  }
  if (command == "tree") {
    int budget = kMaxNodes;
    print_tree(app, 0, budget);
    return 0;
  }
  AtspiAccessible* node = follow(app, steps);
  g_object_unref(app);
  if (node == nullptr) return 1;
  int status = 0;
  if (command == "states") {
    std::printf("%s\n", states_of(node).c_str());
  } else if (command == "text") {
    std::printf("%s\n", text_of(node).c_str());
  } else if (!do_action(node, action)) {
    status = 1;
  }
  g_object_unref(node);
  return status;
}
