// Pivot data kept whole from an .xlsx file: the workbook's pivot cache definitions with their
// records, and each sheet's pivot tables tied to the cache they use. The .xlsx reader fills them and
// the writer writes them back; nothing else of the library reads their content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/streams.h"
#include "xml/simple_dom.h"
#include "workbook/object_list.h"

namespace workbook {

class TXLSPivotCacheRecords : public TObject {
public:
  TMemoryStream Stream;  // the bytes of the cache records part
};

class TXLSPivotCacheDefinition : public TIndexObject {
public:
  std::int32_t UseCount = 0;  // pivot tables using it
  xml::TXpgSimpleDOM DOM;     // the cache definition part
  std::int32_t CacheId = 0;   // from the workbook's pivot cache list
  TXLSPivotCacheRecords Records;
  // Relationships of the definition to targets outside the package (a worksheet source or
  // consolidation ranges in another workbook): written back under the same ids, which the
  // definition's markup names.
  struct TExternalTarget {
    std::u16string Id;
    std::u16string RelType;
    std::u16string Target;
  };
  std::vector<TExternalTarget> ExternalTargets;
  void IncUseCount() { ++UseCount; }
};

class TXLSPivotCacheDefinitions : public TIndexObjectList<TXLSPivotCacheDefinition> {
public:
  using TIndexObjectList<TXLSPivotCacheDefinition>::Add;
  // Appends an empty definition and returns it, owned by the list.
  TXLSPivotCacheDefinition* Add() { return Add(std::make_unique<TXLSPivotCacheDefinition>()); }
  // The first definition with that cache id, nullptr when none.
  TXLSPivotCacheDefinition* FindByCacheId(std::int32_t CacheId) const {
    for (const auto& d : *this)
      if (d->CacheId == CacheId) return d.get();
    return nullptr;
  }
  TXLSPivotCacheDefinition* GetItems(int Index) const { return GetItem(Index); }
};

class TXLSPivotTable : public TObject {
public:
  TXLSPivotCacheDefinition* CacheDefinition = nullptr;  // not owned
  xml::TXpgSimpleDOM DOM;                               // the pivot table part
};

class TXLSPivotTables : public TObjectList<TXLSPivotTable> {
public:
  using TObjectList<TXLSPivotTable>::Add;
  // Appends an empty pivot table and returns it, owned by the list.
  TXLSPivotTable* Add() { return Add(std::make_unique<TXLSPivotTable>()); }
  TXLSPivotTable* GetItems(int Index) const { return GetItem(Index); }
};

}  // namespace workbook
