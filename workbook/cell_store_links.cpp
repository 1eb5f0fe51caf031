// The links of a cell store to the workbook's shared strings and to its style sheet's formats.
#include "workbook/cell_store_links.h"

#include "workbook/cell_format_editor.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"

namespace workbook {

// The table pointer is used unchecked here and below; CreateCellStore makes this link only for a
// table that is not null.
int TCellStoreSSTLink::AddString(const std::u16string& Text) { return SST_->AddString(Text); }
void TCellStoreSSTLink::UseString(int Index) { SST_->UseString(Index); }
void TCellStoreSSTLink::UseStrings(int Index, int Count) { SST_->UseString(Index, Count); }
void TCellStoreSSTLink::ReleaseString(int Index) { SST_->ReleaseString(Index); }
void TCellStoreSSTLink::GetText(int Index, std::u16string& Text) { SST_->GetText(Index, Text); }

void TCellStoreXFLink::UseXFIndex(int Index) { StyleSheet_->XFEditor->UseXFIndex(Index); }
void TCellStoreXFLink::UseXFIndexes(int Index, int Count) { StyleSheet_->XFEditor->UseXFIndex(Index, Count); }
void TCellStoreXFLink::UseDefaultXF() { StyleSheet_->XFEditor->UseDefaultXF(); }
// Counts the default format by its index, 0, as the editor's counted call takes an index.
void TCellStoreXFLink::UseDefaultXFs(int Count) { StyleSheet_->XFEditor->UseXFIndex(0, Count); }
void TCellStoreXFLink::ReleaseXF(int Index) { StyleSheet_->XFEditor->ReleaseXF(Index); }
void TCellStoreXFLink::DecXFRefs(int Index) { StyleSheet_->XFEditor->DecXFRefs(Index); }

// The store is built without links and then given ones it owns, while the table and the style
// sheet stay the caller's. A null argument gives no link: without strings, GetString returns an
// empty text, and without formats, WriteFormulaRaw skips the default format's count.
std::unique_ptr<TXLSCellMMU> CreateCellStore(int SheetIndex, TXc12DataSST* SST, TXc12DataStyleSheet* StyleSheet) {
  auto store = std::make_unique<TXLSCellMMU>(SheetIndex, 0, nullptr, nullptr);
  store->OwnLinks(SST ? std::make_unique<TCellStoreSSTLink>(SST) : nullptr,
                  StyleSheet ? std::make_unique<TCellStoreXFLink>(StyleSheet) : nullptr);
  return store;
}

}  // namespace workbook
