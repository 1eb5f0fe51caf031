// Renames prefixes by namespace in one pass over the part's bytes: tags are cut as they stand,
// everything between them (text, comments, processing instructions, CDATA) is copied.
#include "ooxml/sheetdrawing/conventional_prefixes.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ooxml::sheetdrawing {

namespace {

constexpr std::string_view kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

constexpr TConventionalPrefix kDrawing[] = {
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", "xdr"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "c"},
    {kRelationships, "r"},
};

// The empty prefix makes names lose theirs: with the main namespace bound to "x", the element
// "x:row" is written as "row".
constexpr TConventionalPrefix kSpreadsheetML[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", ""},
    {kRelationships, "r"},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One namespace declaration of a start tag; an empty Prefix is the default namespace. The strings
// are copies, since they move on into bindings_ and scopes_.
struct TDeclaration {
  std::string Prefix, Namespace;
};

// Rewrites the text into out_ while tracking which namespace each prefix means at the current
// depth. It keeps only a view of the text, which must outlive it. Run goes first and once; Changed
// and Take have a meaning only after it returned true, as a failed run leaves out_ cut short.
class TRenamer {
public:
  TRenamer(std::string_view xml, std::span<const TConventionalPrefix> known) : in_(xml), known_(known) {}

  // False when the text cannot be cut into tags or a conventional prefix means another namespace.
  bool Run() {
    // Some slack for prefixes longer than the ones they replace; out_ still grows beyond it when
    // needed.
    out_.reserve(in_.size() + 64);
    std::size_t pos = 0;
    while (pos < in_.size()) {
      const std::size_t lt = in_.find('<', pos);
      if (lt == std::string_view::npos) {
        out_.append(in_.substr(pos));
        break;
      }
      out_.append(in_.substr(pos, lt - pos));
      const std::string_view rest = in_.substr(lt);
      std::size_t end;
      // The longer openings are tested before "<!". Otherwise a comment such as "<!-- a > <b> -->"
      // would end at its first '>' and "<b>" would be handled as a tag.
      if (rest.starts_with("<?")) end = Copy(lt, "?>");
      else if (rest.starts_with("<!--")) end = Copy(lt, "-->");
      else if (rest.starts_with("<![CDATA[")) end = Copy(lt, "]]>");
      else if (rest.starts_with("<!")) end = Copy(lt, ">");
      else if (rest.starts_with("</")) end = EndTag(lt);
      else end = StartTag(lt);
      if (end == std::string_view::npos || conflict_) return false;
      pos = end;
    }
    // Elements still open are no failure, so the beginning of a part, cut after a tag, passes too;
    // HasConventionalPrefixes counts on this.
    return true;
  }

  bool Changed() const { return changed_; }
  std::string Take() { return std::move(out_); }

private:
  std::size_t Copy(std::size_t from, std::string_view close) {
    // The search starts behind the first two characters, so that the '?' of "<?" cannot also serve
    // as the start of "?>". Without a closing mark the result is npos, which makes Run fail.
    const std::size_t at = in_.find(close, from + 2);
    if (at == std::string_view::npos) return at;
    out_.append(in_.substr(from, at + close.size() - from));
    return at + close.size();
  }

  // A colon does not stop the scan, so a qualified name comes back whole. The result equals from
  // when no name begins there, which StartTag takes as text it cannot cut.
  std::size_t NameEnd(std::size_t from) const {
    while (from < in_.size() && !IsSpace(in_[from]) && in_[from] != '>' && in_[from] != '/' && in_[from] != '=') ++from;
    return from;
  }

  // Lookups cost the same however deep the element sits: each prefix keeps the stack of the
  // namespaces it is bound to, each open element the prefixes it declared.
  std::string_view Resolve(std::string_view prefix) const {
    auto found = bindings_.find(std::string(prefix));
    // An unbound prefix gives an empty namespace, for which the tables have no entry, so the name
    // stays as it is. The stack may exist and be empty, because Close pops bindings but leaves the
    // map entry.
    return found == bindings_.end() || found->second.empty() ? std::string_view() : found->second.back();
  }

  void Open(std::vector<TDeclaration> scope) {
    std::vector<std::string> prefixes;
    for (TDeclaration& d : scope) {
      bindings_[d.Prefix].push_back(std::move(d.Namespace));
      prefixes.push_back(std::move(d.Prefix));
    }
    // Pushed even when the element declares nothing: Close takes off one entry per element, and
    // the two must stay in step.
    scopes_.push_back(std::move(prefixes));
  }

  void Close() {
    if (scopes_.empty()) return;
    for (const std::string& prefix : scopes_.back()) bindings_[prefix].pop_back();
    scopes_.pop_back();
  }

  // The name under the conventional prefix of its namespace; ForElement: an unprefixed name is in
  // the default namespace (an unprefixed attribute is in none).
  std::string Renamed(std::string_view name, bool ForElement) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos && !ForElement) return std::string(name);
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    // XML reserves these two prefixes, so they are never looked up or renamed.
    if (prefix == "xml" || prefix == "xmlns") return std::string(name);
    const std::optional<std::string_view> conventional = ConventionalOf(Resolve(prefix));
    // With "d" bound to the DrawingML main namespace, "d:blip" resolves to "a" and becomes
    // "a:blip". An unprefixed element "wsDr" in the default spreadsheet drawing namespace becomes
    // "xdr:wsDr".
    if (!conventional || *conventional == prefix) return std::string(name);
    changed_ = true;
    return conventional->empty() ? std::string(local) : std::string(*conventional) + ":" + std::string(local);
  }

  std::size_t EndTag(std::size_t lt) {
    const std::size_t nameEnd = NameEnd(lt + 2);
    const std::size_t gt = in_.find('>', nameEnd);
    if (gt == std::string_view::npos) return gt;
    out_ += "</";
    out_ += Renamed(in_.substr(lt + 2, nameEnd - lt - 2), true);
    out_.append(in_.substr(nameEnd, gt + 1 - nameEnd));
    // Only after the name is written: the element may itself have declared the prefix its end tag
    // uses, and closing first would lose that binding.
    Close();
    return gt + 1;
  }

  // Views into in_ that, joined in this order, give back the attribute as it stood. Between holds
  // the '=' with the spaces around it, so a rename changes nothing but the name.
  struct TAttribute {
    std::string_view Space, Name, Between, Value;  // Value with its quotes
  };

  std::size_t StartTag(std::size_t lt) {
    const std::size_t nameEnd = NameEnd(lt + 1);
    const std::string_view name = in_.substr(lt + 1, nameEnd - lt - 1);
    if (name.empty()) return std::string_view::npos;
    // Nothing is written until the whole tag is read: in <d:blip xmlns:d="..."> the declaration
    // that explains the element's name comes after it.
    std::vector<TAttribute> attributes;
    std::vector<TDeclaration> scope;
    std::size_t pos = nameEnd;
    while (true) {
      const std::size_t spaceStart = pos;
      while (pos < in_.size() && IsSpace(in_[pos])) ++pos;
      if (pos >= in_.size()) return std::string_view::npos;
      if (in_[pos] == '>' || in_[pos] == '/') {
        const std::size_t gt = in_.find('>', pos);
        if (gt == std::string_view::npos) return gt;
        const bool empty = in_[pos] == '/';
        // The tag's own declarations must be in force before its name and attributes are renamed.
        Open(std::move(scope));
        out_ += '<';
        out_ += Renamed(name, true);
        Attributes(attributes);
        out_.append(in_.substr(spaceStart, gt + 1 - spaceStart));
        // An empty element has no end tag to take its declarations off again.
        if (empty) Close();
        return gt + 1;
      }
      TAttribute a;
      a.Space = in_.substr(spaceStart, pos - spaceStart);
      const std::size_t attrEnd = NameEnd(pos);
      if (attrEnd == pos) return std::string_view::npos;
      a.Name = in_.substr(pos, attrEnd - pos);
      pos = attrEnd;
      const std::size_t betweenStart = pos;
      while (pos < in_.size() && IsSpace(in_[pos])) ++pos;
      if (pos >= in_.size() || in_[pos] != '=') return std::string_view::npos;
      ++pos;
      while (pos < in_.size() && IsSpace(in_[pos])) ++pos;
      if (pos >= in_.size() || (in_[pos] != '"' && in_[pos] != '\'')) return std::string_view::npos;
      a.Between = in_.substr(betweenStart, pos - betweenStart);
      // The value ends at the same kind of quote that opened it, so a '>' or the other quote
      // inside it does not end the tag.
      const std::size_t close = in_.find(in_[pos], pos + 1);
      if (close == std::string_view::npos) return close;
      a.Value = in_.substr(pos, close + 1 - pos);
      pos = close + 1;
      if (a.Name == "xmlns" || a.Name.starts_with("xmlns:")) {
        // "xmlns" has 5 characters and "xmlns:" 6: "xmlns:c" gives "c", a bare "xmlns" the empty
        // prefix.
        const std::string_view prefix = a.Name.size() > 5 ? a.Name.substr(6) : std::string_view();
        const std::string_view ns = a.Value.substr(1, a.Value.size() - 2);
        // "a" or "c" bound to a namespace of its own: the names can not be put right. (The default
        // namespace may be another one further down; names in it are left as they are.)
        if (!prefix.empty() && IsConventional(prefix) && ConventionalOf(ns) != prefix) conflict_ = true;
        scope.push_back({std::string(prefix), std::string(ns)});
      }
      attributes.push_back(a);
    }
  }

  void Attributes(const std::vector<TAttribute>& list) {
    std::unordered_set<std::string> written;
    for (const TAttribute& a : list) {
      std::string name;
      const bool declaration = a.Name == "xmlns" || a.Name.starts_with("xmlns:");
      if (declaration) {
        // The declaration has to follow the names: when "d:blip" becomes "a:blip", xmlns:d must
        // become xmlns:a or the new prefix would be unbound.
        const std::optional<std::string_view> conventional = ConventionalOf(a.Value.substr(1, a.Value.size() - 2));
        name = !conventional           ? std::string(a.Name)
               : conventional->empty() ? "xmlns"
                                       : "xmlns:" + std::string(*conventional);
        if (name != a.Name) changed_ = true;
      } else {
        name = Renamed(a.Name, false);
      }
      // Two declarations of one namespace under two prefixes become one.
      if (!written.insert(name).second) continue;
      out_.append(a.Space);
      out_ += name;
      out_.append(a.Between);
      out_.append(a.Value);
    }
  }

  // The conventional prefix of a namespace ("" for the default namespace), or none.
  std::optional<std::string_view> ConventionalOf(std::string_view ns) const {
    // Namespaces are compared as written, byte for byte. No result means leave the name alone,
    // while an empty prefix means write it without one.
    for (const TConventionalPrefix& k : known_)
      if (k.Namespace == ns) return k.Prefix;
    return std::nullopt;
  }

  bool IsConventional(std::string_view prefix) const {
    for (const TConventionalPrefix& k : known_)
      if (k.Prefix == prefix) return true;
    return false;
  }

  std::string_view in_;
  std::span<const TConventionalPrefix> known_;
  std::string out_;
  // Per prefix, the namespaces it is bound to, innermost last; scopes_ holds the prefixes each
  // open element declared, so that Close pops exactly those.
  std::unordered_map<std::string, std::vector<std::string>> bindings_;
  std::vector<std::vector<std::string>> scopes_;
  bool changed_ = false;
  bool conflict_ = false;
};

}  // namespace

// The span refers to a constant table, so it stays valid for the whole run of the program.
std::span<const TConventionalPrefix> DrawingPrefixes() { return kDrawing; }

std::span<const TConventionalPrefix> SpreadsheetMLPrefixes() { return kSpreadsheetML; }

std::string ConventionalPrefixes(std::string Xml, std::span<const TConventionalPrefix> Known) {
  TRenamer renamer(Xml, Known);
  // Xml is not moved from here, since the renamer reads it through a view. On failure the partial
  // output is dropped and the caller gets the text as it came.
  if (!renamer.Run() || !renamer.Changed()) return Xml;
  return renamer.Take();
}

std::string ConventionalPrefixes(std::string Xml) { return ConventionalPrefixes(std::move(Xml), kDrawing); }

bool HasConventionalPrefixes(std::string_view Xml, std::span<const TConventionalPrefix> Known) {
  TRenamer renamer(Xml, Known);
  // A full pass whose output is thrown away. True means that ConventionalPrefixes would return the
  // text unchanged, which includes text that cannot be cut into tags.
  return !renamer.Run() || !renamer.Changed();
}

std::unique_ptr<xml::XmlMemoryStream> ConventionalPart(io::TStream& Part) {
  std::string bytes;
  char buffer[65536];
  // The rest of the part is gathered first, because a tag may straddle two reads; a Read result of
  // 0 or less ends the loop.
  for (std::int64_t n; (n = Part.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return std::make_unique<xml::XmlMemoryStream>(ConventionalPrefixes(std::move(bytes)));
}

}  // namespace ooxml::sheetdrawing
