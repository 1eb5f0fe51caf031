// What round trips of single elements and parts need, without a test framework (fuzz targets use it
// too): a probe document that reads one element into a given object, writing one object as a
// standalone element, and reading and saving a whole document from and to text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "ooxml/binding/xpg_document.h"
#include "xml/xml_stream.h"

namespace ooxml {

// UTF-16 text as UTF-8, for messages and comparisons.
inline std::string ToUtf8(std::u16string_view s) { return core::utf16_to_utf8(s); }

// Hands the content of a wrapper element to an element group.
class XpgGroupHost : public TXPGBase {
public:
  // group must outlive the host; a name the group does not know is reported and absorbed here.
  XpgGroupHost(TXPGDocBase* owner, TXPGBase& group) : TXPGBase(owner), group_(group) {}
  TXPGBase* HandleElement(TXPGReader& reader) override {
    if (TXPGBase* o = group_.HandleElement(reader)) return o;
    ReportUnknownElement(reader);
    return this;
  }

private:
  TXPGBase& group_;
};

// Stands above the one element a probe reads: the next start tag goes to Target (through a group
// host when Group is set) and marks it read; later ones, and any while Target is null, are absorbed.
class XpgProbeRoot : public TXPGBase {
public:
  // owner: the probe document (not owned).
  explicit XpgProbeRoot(TXPGDocBase* owner) : TXPGBase(owner) {}
  TXPGBase* HandleElement(TXPGReader& reader) override {
    if (!Target) return this;
    TXPGBase* result = Target;
    if (Group) {
      host_ = std::make_unique<XpgGroupHost>(Owner, *Target);
      result = host_.get();
    } else {
      Target->ReadContent(reader);
    }
    Target = nullptr;
    result->FAssigned = xaRead;
    return result;
  }
  TXPGBase* Target = nullptr;
  bool Group = false;

private:
  std::unique_ptr<XpgGroupHost> host_;
};

// A document of the unit's policy whose reports are counted, the last one kept as UTF-8.
class XpgProbeDoc : public TXPGDocBase {
public:
  // policy must outlive the document.
  explicit XpgProbeDoc(const TXpgUnitPolicy& policy) : TXPGDocBase(policy), root_(this) {
    Errors.SetOnError([this](TXpgPErrors& e) {
      ++reports_;
      last_ = ToUtf8(e.LastError());
    });
  }
  // The reports counted since construction, the last one's text, and the root that picks the target.
  int Reports() const { return reports_; }
  const std::string& LastReport() const { return last_; }
  XpgProbeRoot& Probe() { return root_; }

protected:
  TXPGBase& RootObject() override { return root_; }

private:
  XpgProbeRoot root_;
  int reports_ = 0;
  std::string last_;
};

// The object written as one element name (a group: its children inside a wrapper element; open:
// always with start and end tag, as a streaming container writes its items).
inline std::string XpgWriteProbe(TXPGBase& object, std::u16string_view name, bool group, bool open = false) {
  XmlMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginDocument(stream);
  object.CheckAssigned();
  if (open) {
    object.WriteAttributes(writer);
    object.WriteKeptAttributes(writer);
    writer.WriteTagStart(name);
    object.WriteElements(writer);
    writer.WriteTagEnd();
  } else if (group) {
    writer.WriteTagStart(name);
    object.WriteElements(writer);
    writer.WriteTagEnd();
  } else {
    XpgWriteElement(writer, name, object);
  }
  return stream.Data();
}

// Reads the one element of xml into target (its children into the group target when group is set);
// what the bindings do not know is counted in doc's reports.
inline void XpgReadProbe(XpgProbeDoc& doc, TXPGBase& target, const std::string& xml, bool group) {
  doc.Probe().Target = &target;
  doc.Probe().Group = group;
  XmlMemoryStream stream(xml);
  doc.LoadFromStream(stream);
}

// The whole document as the text SaveToStream writes, and the text parsed into it.
inline std::string XpgSave(TXPGDocBase& doc) {
  XmlMemoryStream stream;
  doc.SaveToStream(stream);
  return stream.Data();
}

// Parses xml into doc; what LoadFromStream raises goes to the caller.
inline void XpgLoad(TXPGDocBase& doc, const std::string& xml) {
  XmlMemoryStream stream(xml);
  doc.LoadFromStream(stream);
}

}  // namespace ooxml
