// The in-memory application: documents, windows, events, add-ons, message
// boxes and unique identifiers.
#include <algorithm>
#include <cstdio>

#include "host/drawing_file.h"
#include "host/formula.h"
#include "host/memory_host.h"
#include "host/memory_toolbar.h"

namespace host {

// Replaces any fault already set for the operation, so injecting again also restarts the count of
// calls let through.
void FaultTable::Inject(std::string op, Status status, int skip) {
  faults_[std::move(op)] = Fault{status, skip};
}

Status FaultTable::Check(std::string_view op) {
  auto it = faults_.find(op);
  if (it == faults_.end()) return kOk;
  // With skip 2, the first two checks pass and lower the count to 1 and 0. The third finds 0 and
  // fails, and since the count then stays at 0, so does every later check until Clear or another
  // Inject.
  if (it->second.skip > 0) {
    --it->second.skip;
    return kOk;
  }
  return it->second.status;
}

// A null table means no faults. Documents that belong to no application depend on this, as they
// have no table to pass.
Status CheckFault(FaultTable* faults, std::string_view op) {
  return faults ? faults->Check(op) : kOk;
}

// One advise. It holds no reference to the application, which holds it.
class MemEvent : public Event {
 public:
  explicit MemEvent(MemApplication* app) : app_(app) {}
  Status Delete() override {
    if (!app_) return kMissing;
    if (Status s = app_->faults().Check("Event.Delete"); Failed(s)) return s;
    MemApplication* app = app_;
    // Clearing the pointer first makes live() false, so a Raise in progress skips this advise even
    // though it works from its own copy of the list. It also makes a second Delete answer
    // kMissing. The local copy is still needed to reach the list.
    app_ = nullptr;
    auto& list = app->advises_;
    // The advise record holds the last application-side reference to us.
    Ref<Event> keep(this);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const auto& a) { return a.event.Get() == this; }),
               list.end());
    return kOk;
  }
  bool live() const { return app_ != nullptr; }
  // Used when the application is destroyed: an event that someone still holds then answers
  // kMissing and does not follow a dangling pointer.
  void Cut() { app_ = nullptr; }

 private:
  MemApplication* app_;
};

class MemEventList : public EventList {
 public:
  explicit MemEventList(MemApplication* app) : app_(app) {}
  Status AddAdvise(int code, const Ref<EventSink>& sink, Ref<Event>& event) override {
    if (!app_) return kMissing;
    if (Status s = app_->faults().Check("EventList.AddAdvise"); Failed(s)) return s;
    if (!sink) return kInvalidArgument;
    Ref<Event> added(new MemEvent(app_));
    app_->advises_.push_back({code, sink, added});
    // The caller's reference is written only on success. The advise record keeps a second
    // reference to the same event, so the advise stays in force if the caller drops its own.
    event = added;
    return kOk;
  }
  void Cut() { app_ = nullptr; }

 private:
  MemApplication* app_;
};

MemApplication::MemApplication()
    : faults_(std::make_shared<FaultTable>()), uuid_random_(std::random_device{}()) {
  event_list_ = Ref<EventList>(new MemEventList(this));
}

Ref<MemApplication> MemApplication::Create() { return Ref<MemApplication>(new MemApplication()); }

// Events, the event list, documents and windows can outlive the application through references
// held elsewhere, and each points back to it with a plain pointer. All of these are cut here,
// while the member lists still exist.
MemApplication::~MemApplication() {
  static_cast<MemEventList*>(event_list_.Get())->Cut();
  for (auto& a : advises_) static_cast<MemEvent*>(a.event.Get())->Cut();
  for (auto& d : documents_) d->app_ = nullptr;
  for (auto& w : windows_) w->app_ = nullptr;
}

Status MemApplication::GetDocuments(Ref<Documents>& documents) {
  if (Status s = faults_->Check("Application.GetDocuments"); Failed(s)) return s;
  // The list copies the references and shares the fault table, so it stays usable after documents
  // are opened or closed, or the application is gone.
  documents = Ref<Documents>(new MemList<Document>(
      faults_, "Documents", std::vector<Ref<Document>>(documents_.begin(), documents_.end())));
  return kOk;
}

Status MemApplication::GetActiveWindow(Ref<Window>& window) {
  if (Status s = faults_->Check("Application.GetActiveWindow"); Failed(s)) return s;
  if (!active_window_) return kMissing;
  window = active_window_;
  return kOk;
}

Status MemApplication::GetActivePage(Ref<Page>& page) {
  if (Status s = faults_->Check("Application.GetActivePage"); Failed(s)) return s;
  if (!active_window_ || !active_window_->page()) return kMissing;
  page = active_window_->page();
  return kOk;
}

Status MemApplication::GetEventList(Ref<EventList>& events) {
  if (Status s = faults_->Check("Application.GetEventList"); Failed(s)) return s;
  events = event_list_;
  return kOk;
}

// The first argument is unnamed and has no effect on the result.
Status MemApplication::GetBuiltInToolbars(int, Ref<UIObject>& ui) {
  if (Status s = faults_->Check("Application.GetBuiltInToolbars"); Failed(s)) return s;
  ui = MemUIObject::BuiltIn(faults_);
  return kOk;
}

Status MemApplication::SetCustomToolbars(const Ref<UIObject>& ui) {
  if (Status s = faults_->Check("Application.SetCustomToolbars"); Failed(s)) return s;
  // Only this host's own UI objects are accepted; one of another class fails the cast and is
  // refused.
  Ref<MemUIObject> mine = ui.As<MemUIObject>();
  if (!mine) return kInvalidArgument;
  custom_toolbars_ = mine;
  return kOk;
}

// Libraries are searched in load order and the first add-on with the name wins. The status is that
// of the library's entry function. The loop is left straight after the call, so it never resumes
// over a library list that the add-on may have changed.
Status MemApplication::RunAddon(const std::string& name, const std::string& args) {
  if (Status s = faults_->Check("Application.RunAddon"); Failed(s)) return s;
  for (const Library& lib : libraries_) {
    for (const AddonDescriptor& d : lib.addons) {
      if (d.name != name) continue;
      AddonMessage m;
      m.code = kAddonRun;
      m.application = Ref<Application>(this);
      m.addon = name;
      m.args = args;
      return lib.entry(m);
    }
  }
  return kMissing;
}

Status MemApplication::ShowMessageBox(const std::string& caption, const std::string& text) {
  if (Status s = faults_->Check("Application.ShowMessageBox"); Failed(s)) return s;
  messages_.push_back({active_window_, caption, text});
  return kOk;
}

Status MemApplication::NewUuid(std::string& uuid) {
  // A failed call returns before drawing random numbers, so an injected fault does not shift the
  // sequence that SeedUuids makes repeatable.
  if (Status s = faults_->Check("Application.NewUuid"); Failed(s)) return s;
  uuid = MakeUuid(uuid_random_);
  return kOk;
}

std::string MakeUuid(std::mt19937_64& random) {
  // The two draws happen in declaration order, so a given seed yields the same identifier each
  // time.
  std::uint64_t hi = random(), lo = random();
  // Replaces the top digit of the third group: low bits ABCD become 4BCD.
  hi = (hi & ~0xF000ull) | 0x4000ull;                         // version 4
  // Forces the top two bits to binary 10, so the fourth group starts with 8, 9, A or B: a leading
  // F becomes B and a leading 0 becomes 8.
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
  char buf[40];
  // The text is 32 digits, 4 hyphens and 2 braces, 38 characters, which fits the buffer with its
  // terminator.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}",
                static_cast<unsigned>(hi >> 32), static_cast<unsigned>((hi >> 16) & 0xFFFF),
                static_cast<unsigned>(hi & 0xFFFF), static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return buf;
}

Status MemApplication::FormulaToInches(const std::string& formula, double& inches) {
  if (Status s = faults_->Check("Application.FormulaToInches"); Failed(s)) return s;
  // The qualification is needed: the bare name would find this member function first.
  return host::FormulaToInches(formula, inches);
}

Ref<MemDocument> MemApplication::NewDocument(const std::string& name) {
  Ref<MemDocument> doc(new MemDocument(name));
  AddDocument(doc);
  return doc;
}

Status MemApplication::AddDocument(const Ref<MemDocument>& document) {
  // A document belongs to at most one application, so one that is already open, even here, is
  // refused. CloseDocument clears the pointer, after which it can be added again.
  if (!document || document->app_) return kInvalidArgument;
  document->app_ = this;
  documents_.push_back(document);
  return kOk;
}

void MemApplication::CloseDocument(const Ref<MemDocument>& document) {
  auto it = std::find(documents_.begin(), documents_.end(), document);
  if (it == documents_.end()) return;
  // The windows are collected first because CloseWindow erases from windows_, which would
  // invalidate a loop running over it.
  std::vector<Ref<MemWindow>> shown;
  for (const auto& w : windows_) {
    if (w->page() && w->page()->document() == document.Get()) shown.push_back(w);
  }
  for (const auto& w : shown) CloseWindow(w);
  document->app_ = nullptr;
  documents_.erase(std::find(documents_.begin(), documents_.end(), document));
}

Status MemApplication::OpenDrawing(const std::filesystem::path& path, Ref<MemDocument>& document,
                                   std::string& error) {
  // Read into a local reference so that the caller's document is left untouched when reading
  // fails.
  Ref<MemDocument> read;
  if (Status s = ReadDrawing(path, read, error); Failed(s)) return s;
  AddDocument(read);
  document = read;
  return kOk;
}

Ref<MemWindow> MemApplication::OpenWindow(const Ref<MemPage>& page) {
  Ref<MemWindow> window(new MemWindow(this, page));
  // The window is listed before it is activated, so sinks of the activation event already find it
  // in windows().
  windows_.push_back(window);
  Activate(window);
  return window;
}

void MemApplication::CloseWindow(const Ref<MemWindow>& window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  windows_.erase(it);
  window->app_ = nullptr;
  if (active_window_ == window) {
    // The active role passes to the most recently opened window that is left: with A, B and C open
    // and C active, closing C activates B and raises its event. When no window is left, the active
    // window stays empty and no event is raised.
    active_window_.Reset();
    if (!windows_.empty()) Activate(windows_.back());
  }
}

void MemApplication::Activate(const Ref<MemWindow>& window) {
  if (active_window_ == window) return;
  // Set before the event is raised, so a sink that asks for the active window gets the new one.
  active_window_ = window;
  Raise(kEventWindowActivated, window);
}

Status MemApplication::LoadLibrary(AddonEntry entry) {
  if (!entry) return kInvalidArgument;
  AddonMessage load;
  load.code = kAddonLoad;
  load.application = Ref<Application>(this);
  // A library that refuses to load is not recorded and gets no further message.
  if (Status s = entry(load); Failed(s)) return s;
  AddonMessage list;
  list.code = kAddonEnumerate;
  list.application = Ref<Application>(this);
  Status s = entry(list);
  // Recorded even when enumeration failed, so that UnloadLibrary can still find the library and
  // send it the closing messages.
  libraries_.push_back({entry, std::move(list.descriptors)});
  return s;
}

Status MemApplication::UnloadLibrary(AddonEntry entry) {
  auto it = std::find_if(libraries_.begin(), libraries_.end(),
                         [entry](const Library& l) { return l.entry == entry; });
  if (it == libraries_.end()) return kMissing;
  // Removed before the messages go out, so this entry's add-ons can no longer be found by name
  // while it shuts down. The status of the end message is dropped; the caller gets that of unload.
  libraries_.erase(it);
  AddonMessage m;
  m.application = Ref<Application>(this);
  m.code = kAddonEnd;
  entry(m);
  m.code = kAddonUnload;
  return entry(m);
}

Status MemApplication::SendAddonMessage(const std::string& addon, int code, bool* enabled) {
  for (const Library& lib : libraries_) {
    for (const AddonDescriptor& d : lib.addons) {
      if (d.name != addon) continue;
      AddonMessage m;
      m.code = code;
      m.application = Ref<Application>(this);
      m.addon = addon;
      Status s = lib.entry(m);
      // Written whatever status the add-on returned, but left untouched when no add-on has the
      // name.
      if (enabled) *enabled = m.enabled;
      return s;
    }
  }
  return kMissing;
}

Status MemApplication::PressButton(const Ref<ToolbarItem>& item) {
  Ref<MemToolbarItem> button = item.As<MemToolbarItem>();
  // Separators and items of another class are invalid arguments, while a disabled button is a
  // valid one that answers kRefused.
  if (!button || button->control_type == kControlSeparator) return kInvalidArgument;
  if (!button->enabled) return kRefused;
  return RunAddon(button->addon_name, button->addon_args);
}

// Parses the row's action formula by hand, with p as the read position, and passes the two strings
// to RunAddon. A formula of any other form answers kRefused.
Status MemApplication::RunShapeAction(const Ref<MemShape>& shape, int row) {
  if (!shape || shape->deleted()) return kMissing;
  Ref<Cell> cell;
  if (Status s = shape->GetCellSrc(kSectionActions, row, kActionAction, cell); Failed(s)) return s;
  std::string f;
  (void)cell->GetFormula(f);
  // RUNADDONWARGS("name","args"), blanks allowed between the parts.
  std::size_t p = 0;
  auto skip = [&] {
    while (p < f.size() && (f[p] == ' ' || f[p] == '\t')) ++p;
  };
  // Reads one quoted string at p and on success leaves p just past its closing quote. The quotes
  // are passed on to UnquoteString along with the content.
  auto literal = [&](std::string& out) {
    skip();
    if (p >= f.size() || f[p] != '"') return false;
    // For "a""b" the scan starts at offset 1, meets the pair at 2 and jumps to 4, then stops at
    // the single quote at 5. The literal is six characters long and p moves on by six.
    std::size_t e = p + 1;  // the closing quote; "" inside is one quote
    while (e < f.size()) {
      if (f[e] == '"') {
        if (e + 1 < f.size() && f[e + 1] == '"') {
          e += 2;
          continue;
        }
        break;
      }
      ++e;
    }
    // The text ended without a closing quote.
    if (e >= f.size()) return false;
    bool ok = UnquoteString(f.substr(p, e - p + 1), out);
    p = e + 1;
    return ok;
  };
  const std::string head = "RUNADDONWARGS(";
  skip();
  // The match is exact, including case, with no blank before the parenthesis. p never passes the
  // end of f, so compare cannot throw; an empty formula just fails to match.
  if (f.compare(p, head.size(), head) != 0) return kRefused;
  p += head.size();
  std::string name, args;
  if (!literal(name)) return kRefused;
  skip();
  if (p >= f.size() || f[p] != ',') return kRefused;
  ++p;
  if (!literal(args)) return kRefused;
  skip();
  // Anything after the closing parenthesis is not looked at.
  if (p >= f.size() || f[p] != ')') return kRefused;
  return RunAddon(name, args);
}

void MemApplication::Raise(int code, const HostRef& subject) {
  // Sinks may add or delete advises while they run, so the matching ones are copied first. The
  // copies keep sinks and events alive until the loop ends, and an advise added meanwhile is not
  // called for this event.
  std::vector<Advise> due;
  for (const Advise& a : advises_) {
    if (a.code == code) due.push_back(a);
  }
  for (const Advise& a : due) {
    // A sink called earlier may have deleted this advise.
    if (static_cast<MemEvent*>(a.event.Get())->live()) a.sink->OnHostEvent(code, subject);
  }
}

int MemApplication::AdviseCount(int code) const {
  return static_cast<int>(
      std::count_if(advises_.begin(), advises_.end(), [code](const Advise& a) { return a.code == code; }));
}

MemDocument::~MemDocument() {
  // A page can outlive its document through a reference held elsewhere, and its pointer to the
  // document is plain.
  for (auto& p : pages_) p->Detach();
}

Status MemDocument::GetName(std::string& name) {
  if (Status s = CheckFault(app_ ? &app_->faults() : nullptr, "Document.GetName"); Failed(s)) return s;
  name = name_;
  return kOk;
}

Status MemDocument::GetPages(Ref<Pages>& pages) {
  if (Status s = CheckFault(app_ ? &app_->faults() : nullptr, "Document.GetPages"); Failed(s)) return s;
  // Outside an application the list gets a null fault table, which CheckFault accepts.
  pages = Ref<Pages>(new MemList<Page>(app_ ? app_->shared_faults() : nullptr, "Pages",
                                       std::vector<Ref<Page>>(pages_.begin(), pages_.end())));
  return kOk;
}

Ref<MemPage> MemDocument::AddPage(const std::string& name) {
  Ref<MemPage> page(new MemPage(this, name));
  pages_.push_back(page);
  return page;
}

Status MemDocument::Save(const std::filesystem::path& path, std::string& error) const {
  return WriteDrawing(*this, path, error);
}

Status MemWindow::GetPage(Ref<Page>& page) {
  if (!app_) return kMissing;
  if (Status s = app_->faults().Check("Window.GetPage"); Failed(s)) return s;
  if (!page_) return kMissing;
  page = page_;
  return kOk;
}

Status MemWindow::GetSelection(Ref<Selection>& selection) {
  if (!app_) return kMissing;
  if (Status s = app_->faults().Check("Window.GetSelection"); Failed(s)) return s;
  // Deleted shapes are dropped here without an event, so the snapshot holds none of them.
  Prune();
  selection = Ref<Selection>(new MemList<Shape>(
      app_->shared_faults(), "Selection",
      std::vector<Ref<Shape>>(selection_.begin(), selection_.end())));
  return kOk;
}

void MemWindow::Activate() {
  if (app_) app_->Activate(Ref<MemWindow>(this));
}

Status MemWindow::TurnTo(const Ref<MemPage>& page) {
  if (!app_) return kMissing;
  // The page must still belong to a document, and that document must be open in this window's
  // application.
  if (!page || !page->document() || page->document()->app() != app_) return kInvalidArgument;
  if (page == page_) return kOk;
  page_ = page;
  // Emptying the selection raises no selection event of its own; the page event is the only notice
  // sinks get.
  selection_.clear();
  app_->Raise(kEventWindowTurnedToPage, Ref<Window>(this));
  return kOk;
}

Status MemWindow::Select(const std::vector<Ref<MemShape>>& shapes) {
  if (!app_) return kMissing;
  // All shapes are checked before anything changes, so one bad shape leaves the selection as it
  // was.
  for (const auto& s : shapes) {
    if (!s || s->deleted() || s->page() != page_.Get()) return kInvalidArgument;
  }
  // Pruning first makes the comparison run against live shapes only: if A and B were selected and
  // B has been deleted, selecting just A raises nothing. The comparison is by order too, so going
  // from A, B to B, A counts as a change.
  Prune();
  if (shapes == selection_) return kOk;
  selection_ = shapes;
  app_->Raise(kEventSelectionChanged, Ref<Window>(this));
  return kOk;
}

bool MemWindow::Prune() {
  auto gone = [](const Ref<MemShape>& s) { return s->deleted(); };
  // The remaining shapes keep their order, which the comparison in Select depends on.
  auto end = std::remove_if(selection_.begin(), selection_.end(), gone);
  if (end == selection_.end()) return false;
  selection_.erase(end, selection_.end());
  return true;
}

}  // namespace host
