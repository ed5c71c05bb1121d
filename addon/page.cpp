/*
 * Handles the lifetime and lookup of page controllers and works out what the user has selected.
 * The list owns its controllers and keeps the newest in front, so a search meets that one first. A
 * controller releases its scenario before its host references as it is destroyed. A selected
 * shape's kind is judged by its name prefix alone.
 */
#include "addon/page.h"

#include <string_view>

#include "vocabulary/names.h"

CZelPage::CZelPage(CZelAddon* addon, host::Ref<host::Page> page)
    : drawing::PageData(std::move(page)), m_pAddon(addon) {}

CZelPage::~CZelPage() {
  m_pScenario.reset();
  m_page.Reset();
  for (host::Ref<host::Shape>* ref :
       {&m_versionShape, &m_timeShape, &m_stepShape, &m_changeListShape, &m_activityListShape,
        &m_probeShape, &m_probeOutputShape})
    ref->Reset();
  for (CSegTermMov* scratch : {&m_segBefore[0], &m_segBefore[1], &m_segAfter[0], &m_segAfter[1]})
    *scratch = CSegTermMov();
  m_changeList.ClearAll();
}

void CZelPageList::AddHead(std::unique_ptr<CZelPage> page) {
  m_pages.insert(m_pages.begin(), std::move(page));
}

CZelPage* CZelPageList::Find(const host::Ref<host::Page>& page) const {
  if (!page) return nullptr;
  for (const auto& p : m_pages) {
    if (p->m_page == page) return p.get();
  }
  return nullptr;
}

// Erasing from the front destroys the controllers one at a time, newest first, an order the
// vector's own destructor does not promise.
void CZelPageList::DeleteAll() {
  while (!m_pages.empty()) m_pages.erase(m_pages.begin());
}

int ClassifySelection(host::Application& app, host::Ref<host::Shape>& shape) {
  shape.Reset();
  host::Ref<host::Window> window;
  host::Ref<host::Selection> selection;
  int count = 0;
  // A failed call, a null object or a count other than one ends here: two selected segments give
  // count 2, so kSelectionNone.
  if (host::Failed(app.GetActiveWindow(window)) || !window ||
      host::Failed(window->GetSelection(selection)) || !selection ||
      host::Failed(selection->GetCount(count)) || count != 1)
    return kSelectionNone;
  host::Ref<host::Shape> item;
  std::string name;
  if (host::Failed(selection->GetItem(1, item)) || !item || host::Failed(item->GetName(name)))
    return kSelectionNone;
  static const struct {
    std::string_view prefix;
    int kind;
  } kKinds[] = {{vocabulary::kSegPrefix, kSelectionSegment},
                {vocabulary::kPortProbePrefix, kSelectionProbe},
                {vocabulary::kBridgePrefix, kSelectionBridge}};
  for (const auto& k : kKinds) {
    if (vocabulary::NameHasPrefix(name, k.prefix)) {
      shape = item;
      return k.kind;
    }
  }
  return kSelectionNone;
}
