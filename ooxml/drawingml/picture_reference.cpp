// The picture reference "a:blip": on reading, "r:embed" finds the picture that the package reader
// registered in the workbook's picture store; on writing, the store relates the picture's media
// part to the part being written (storing the image once per save) and gives the new id. Parts
// read without a store (chart parts) keep their references as read.
#include <memory>
#include <string>

#include "ooxml/drawingml/drawingml_main.h"

namespace ooxml::drawingml {

namespace {
// The ordinal of "none" in ST_BlipCompression: the default, not written.
constexpr std::uint16_t kCompressionNone = 4;

TXpgPictureHost* HostOf(const TXPGBase& object) { return dynamic_cast<TXpgPictureHost*>(object.Owner); }

// The value of the "r:embed" of the SVG image ("asvg:svgBlip") that an extension of the blip holds,
// or nullptr.
std::u16string* SvgEmbed(const TCT_Blip& blip) {
  if (!blip.extLst) return nullptr;
  const TCT_OfficeArtExtensionList& list = *blip.extLst;
  for (int i = 0; i < list.extensions->ext.Count(); ++i) {
    TXPGAnyElements& content = list.extensions->ext[i]->content;
    for (int j = 0; j < content.Count(); ++j) {
      TXPGAnyElement& e = *content.GetItems(j);
      const std::size_t colon = e.QName.find(u':');
      if (std::u16string_view(e.QName).substr(colon == std::u16string::npos ? 0 : colon + 1) != u"svgBlip") continue;
      for (auto& [name, value] : e.Attributes)
        if (name == u"r:embed") return &value;
    }
  }
  return nullptr;
}

workbook::TXc12GraphicManager* StoreOf(const TXPGBase& object) {
  TXpgPictureHost* host = HostOf(object);
  return host ? host->GraphicManager : nullptr;
}
}  // namespace

void TCT_Blip::HandleAttributes(TXpgXMLAttributeList& a) {
  for (int i = 0; i < a.GetCount(); ++i) {
    const TXpgAttrName name(a, i);
    if (name == "r:embed") {
      embed = a.GetValue(i);
    } else if (name == "r:link") {
      link = a.GetValue(i);
    } else if (name == "cstate") {
      ReadEnum(ST_BlipCompression, a, i, cstate);
    } else if (name == "xmlns:r") {
      // Written again with the references, never twice.
      DeclaredRelationships = a.GetValue(i);
    } else {
      KeepAttribute(a, i, true);
    }
  }
  Picture = nullptr;
  workbook::TXc12GraphicManager* store = StoreOf(*this);
  if (store && !embed.empty()) Picture = store->Images.FindByRel(HostOf(*this)->PictureOwnerKey, embed);
}

// The SVG image an extension names is a picture of the store too, written again with the blip's
// (its relationship id in the part read means nothing in the part written).
void TCT_Blip::AfterTag() {
  workbook::TXc12GraphicManager* store = StoreOf(*this);
  const std::u16string* svg = store ? SvgEmbed(*this) : nullptr;
  if (svg && !SvgPicture) SvgPicture = store->Images.FindByRel(HostOf(*this)->PictureOwnerKey, *svg);
}

int TCT_Blip::CheckAssigned() {
  FAssigned = 0;
  int elements = effects.CheckAssigned();
  if (extLst) elements += extLst->CheckAssigned();
  // With a store, the references are those of the attached picture (a reference it could not
  // resolve would point nowhere in the part written) and a linked picture's address, whose
  // relationship to outside the part keeps under its id; without one, those that were read.
  const bool references = StoreOf(*this) ? Picture != nullptr || !link.empty()
                                         : !embed.empty() || !link.empty() || cstate != kCompressionNone;
  if (references) FAssigned |= xaAttributes;
  if (elements > 0) FAssigned |= xaElements;
  return elements + (references ? 1 : 0);
}

void TCT_Blip::WriteAttributes(TXpgWriteXML& writer) {
  workbook::TXc12GraphicManager* store = StoreOf(*this);
  std::u16string id;
  if (store) {
    if (!Picture && link.empty()) return;
    if (Picture) store->WriteImage(*Picture, id);
    if (std::u16string* svg = Picture && SvgPicture ? SvgEmbed(*this) : nullptr) store->WriteImage(*SvgPicture, *svg);
  } else {
    id = embed;
  }
  if (store) writer.AddAttribute(u"xmlns:r", kRelationshipsNamespace);
  else if (!DeclaredRelationships.empty()) writer.AddAttribute(u"xmlns:r", DeclaredRelationships);
  if (!id.empty()) writer.AddAttribute(u"r:embed", id);
  if (!link.empty()) writer.AddAttribute(u"r:link", link);
  if (cstate != kCompressionNone) writer.AddAttribute(u"cstate", ST_BlipCompression.Literal(cstate));
}

void TCT_Blip::Clear() {
  TXPGBase::Clear();
  embed.clear();
  link.clear();
  cstate = kCompressionNone;
  effects.Clear();
  extLst.reset();
  Picture = nullptr;
  SvgPicture = nullptr;
  DeclaredRelationships.clear();
}

TCT_StretchInfoProperties* CreateStretch(TEG_FillModeProperties& mode) {
  mode.tile.reset();
  if (!mode.stretch) mode.stretch = std::make_unique<TCT_StretchInfoProperties>(mode.Owner);
  return mode.stretch.get();
}

}  // namespace ooxml::drawingml
