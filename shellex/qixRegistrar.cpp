#include "shellex/qixRegistrar.h"

#include "platform/registry/Registry.h"

#include <cctype>

namespace reg = platform::registry;

namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

struct Token {
  std::string text;
  bool quoted;
};

bool Tokenize(const std::string& text, std::vector<Token>& tokens, std::string& error)
{
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] != '\'') {
      const std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i]))
        ++i;
      tokens.push_back({text.substr(start, i - start), false});
      continue;
    }
    std::string word;
    for (++i;; ++i) {
      if (i >= text.size()) {
        error = "quoted text not closed at the end of the script";
        return false;
      }
      if (text[i] == '\'') {
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          word += '\'';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      word += text[i];
    }
    tokens.push_back({word, true});
  }
  return true;
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, std::string& error) : m_tokens(tokens), m_error(error) {}

  bool ParseScript(qixRegistrarScript& script)
  {
    if (m_tokens.empty())
      return Fail("the script is empty");
    const Token& root = m_tokens[m_pos++];
    if (root.quoted || !(EqualsIgnoringCase(root.text, "HKCR") || EqualsIgnoringCase(root.text, "HKEY_CLASSES_ROOT")))
      return Fail("unsupported root key '" + root.text + "'");
    script.root = "HKCR";
    std::vector<qixRegistrarItem> items;
    if (!ParseBlock(items))
      return false;
    for (const qixRegistrarItem& item : items) {
      if (item.kind == qixRegistrarItem::Kind::Value)
        return Fail("value '" + item.name + "' directly under the root");
    }
    if (m_pos != m_tokens.size())
      return Fail("text after the root block");
    script.keys = std::move(items);
    return true;
  }

 private:
  bool Fail(const std::string& what)
  {
    m_error = what + " (token " + std::to_string(m_pos) + ")";
    return false;
  }
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  bool IsWord(const char* word) const
  {
    return !AtEnd() && !m_tokens[m_pos].quoted && EqualsIgnoringCase(m_tokens[m_pos].text, word);
  }
  bool IsSymbol(const char* symbol) const
  {
    return !AtEnd() && !m_tokens[m_pos].quoted && m_tokens[m_pos].text == symbol;
  }

  bool TakeName(std::string& name)
  {
    if (AtEnd())
      return Fail("name missing at the end of the script");
    if (IsSymbol("{") || IsSymbol("}") || IsSymbol("="))
      return Fail("name expected, found '" + m_tokens[m_pos].text + "'");
    name = m_tokens[m_pos++].text;
    if (name.empty())
      return Fail("empty name");
    return true;
  }

  // "=" "s" text
  bool TakeStringAssignment(std::string& text)
  {
    if (!IsSymbol("="))
      return Fail("'=' expected");
    ++m_pos;
    if (!IsWord("s"))
      return Fail(AtEnd() ? "value type missing" : "unsupported value type '" + m_tokens[m_pos].text + "'");
    ++m_pos;
    if (AtEnd())
      return Fail("text missing at the end of the script");
    if (IsSymbol("{") || IsSymbol("}"))
      return Fail("text expected, found '" + m_tokens[m_pos].text + "'");
    text = m_tokens[m_pos++].text;
    return true;
  }

  bool ParseBlock(std::vector<qixRegistrarItem>& items)
  {
    if (!IsSymbol("{"))
      return Fail("'{' expected");
    ++m_pos;
    for (;;) {
      if (AtEnd())
        return Fail("'}' missing at the end of the script");
      if (IsSymbol("}")) {
        ++m_pos;
        return true;
      }
      qixRegistrarItem item;
      if (!ParseItem(item))
        return false;
      items.push_back(std::move(item));
    }
  }

  bool ParseItem(qixRegistrarItem& item)
  {
    if (IsWord("val")) {
      ++m_pos;
      item.kind = qixRegistrarItem::Kind::Value;
      item.hasText = true;
      return TakeName(item.name) && TakeStringAssignment(item.text);
    }
    if (IsWord("NoRemove")) {
      item.marker = qixRegistrarItem::Marker::NoRemove;
      ++m_pos;
    } else if (IsWord("ForceRemove")) {
      item.marker = qixRegistrarItem::Marker::ForceRemove;
      ++m_pos;
    }
    if (!TakeName(item.name))
      return false;
    if (item.name.find('\\') != std::string::npos)
      return Fail("key name '" + item.name + "' holds a backslash");
    if (IsSymbol("=")) {
      item.hasText = true;
      if (!TakeStringAssignment(item.text))
        return false;
    }
    if (IsSymbol("{"))
      return ParseBlock(item.children);
    return true;
  }

  const std::vector<Token>& m_tokens;
  std::string& m_error;
  std::size_t m_pos = 0;
};

std::string JoinPath(const std::string& parent, const std::string& name)
{
  return parent.empty() ? name : parent + "\\" + name;
}

HRESULT RegisterKey(const qixRegistrarItem& key, const std::string& parent, qixRegistryTarget& target)
{
  const std::string path = JoinPath(parent, key.name);
  HRESULT result = S_OK;
  if (key.marker == qixRegistrarItem::Marker::ForceRemove && FAILED(result = target.DeleteKeyTree(path)))
    return result;
  if (FAILED(result = target.CreateKey(path)))
    return result;
  if (key.hasText && FAILED(result = target.SetString(path, "", key.text)))
    return result;
  for (const qixRegistrarItem& child : key.children) {
    result = child.kind == qixRegistrarItem::Kind::Value ? target.SetString(path, child.name, child.text)
                                                         : RegisterKey(child, path, target);
    if (FAILED(result))
      return result;
  }
  return S_OK;
}

HRESULT UnregisterKey(const qixRegistrarItem& key, const std::string& parent, qixRegistryTarget& target,
                      const qixRegistrarKeepKey& keep)
{
  const std::string path = JoinPath(parent, key.name);
  HRESULT result = target.KeyExists(path);
  if (FAILED(result))
    return result;
  if (result == S_FALSE || (keep && keep(target, path)))
    return S_OK;
  for (const qixRegistrarItem& child : key.children) {
    result = child.kind == qixRegistrarItem::Kind::Value ? target.DeleteValue(path, child.name)
                                                         : UnregisterKey(child, path, target, keep);
    if (FAILED(result))
      return result;
  }
  if (key.marker == qixRegistrarItem::Marker::NoRemove)
    return S_OK;
  bool hasSubkeys = false;
  if (FAILED(result = target.HasSubkeys(path, hasSubkeys)))
    return result;
  if (!hasSubkeys && FAILED(result = target.DeleteKey(path)))
    return result;
  return S_OK;
}

HRESULT FromStatus(const reg::Status& status)
{
  switch (status.code) {
    case reg::Code::Ok:
      return S_OK;
    case reg::Code::NotFound:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case reg::Code::InvalidName:
      return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    case reg::Code::HasSubkeys:
      return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
    case reg::Code::TooLarge:
      return E_INVALIDARG;
    case reg::Code::StoreError:
      return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    case reg::Code::Misuse:
      return E_UNEXPECTED;
  }
  return E_FAIL;
}

// Missing keys and values are S_FALSE where the caller allows them.
HRESULT FromStatusAllowMissing(const reg::Status& status)
{
  return status.code == reg::Code::NotFound ? S_FALSE : FromStatus(status);
}

constexpr reg::Root kRoot = reg::Root::ClassesRoot;

}  // namespace

bool ExpandRegistrarScript(const std::string& text, const qixRegistrarReplacements& replacements,
                           std::string& expanded, std::string& error)
{
  expanded.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = text.find('%', i);
    if (start == std::string::npos) {
      expanded.append(text, i, std::string::npos);
      break;
    }
    expanded.append(text, i, start - i);
    const std::size_t end = text.find('%', start + 1);
    if (end == std::string::npos) {
      error = "replacement name not closed with '%'";
      return false;
    }
    const std::string name = text.substr(start + 1, end - start - 1);
    bool found = false;
    for (const auto& [key, value] : replacements) {
      if (EqualsIgnoringCase(name, key.c_str())) {
        expanded += value;
        found = true;
        break;
      }
    }
    if (!found) {
      error = "unknown replacement '%" + name + "%'";
      return false;
    }
    i = end + 1;
  }
  return true;
}

bool ParseRegistrarScript(const std::string& text, qixRegistrarScript& script, std::string& error)
{
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens, error))
    return false;
  qixRegistrarScript parsed;
  if (!Parser(tokens, error).ParseScript(parsed))
    return false;
  script = std::move(parsed);
  return true;
}

HRESULT RegisterScript(const qixRegistrarScript& script, qixRegistryTarget& target, const qixRegistrarKeepKey& keep)
{
  for (const qixRegistrarItem& key : script.keys) {
    const HRESULT result = RegisterKey(key, "", target);
    if (FAILED(result)) {
      UnregisterScript(script, target, keep);
      return result;
    }
  }
  return S_OK;
}

HRESULT UnregisterScript(const qixRegistrarScript& script, qixRegistryTarget& target,
                         const qixRegistrarKeepKey& keep)
{
  for (const qixRegistrarItem& key : script.keys) {
    const HRESULT result = UnregisterKey(key, "", target, keep);
    if (FAILED(result))
      return result;
  }
  return S_OK;
}

HRESULT qixClassesRootTarget::KeyExists(const std::string& path)
{
  return FromStatusAllowMissing(reg::KeyExists(kRoot, path));
}

HRESULT qixClassesRootTarget::CreateKey(const std::string& path)
{
  return FromStatus(reg::CreateKey(kRoot, path));
}

HRESULT qixClassesRootTarget::DeleteKeyTree(const std::string& path)
{
  return FromStatusAllowMissing(reg::DeleteKeyTree(kRoot, path));
}

HRESULT qixClassesRootTarget::DeleteKey(const std::string& path)
{
  return FromStatus(reg::DeleteKey(kRoot, path));
}

HRESULT qixClassesRootTarget::HasSubkeys(const std::string& path, bool& hasSubkeys)
{
  std::vector<std::string> names;
  const HRESULT result = FromStatus(reg::ListSubkeys(kRoot, path, names));
  hasSubkeys = !names.empty();
  return result;
}

HRESULT qixClassesRootTarget::SetString(const std::string& path, const std::string& name, const std::string& text)
{
  return FromStatus(reg::SetValue(kRoot, path, name, reg::Value::FromString(text)));
}

HRESULT qixClassesRootTarget::GetString(const std::string& path, const std::string& name, std::string& text)
{
  reg::Value value;
  const HRESULT result = FromStatusAllowMissing(reg::GetValue(kRoot, path, name, value));
  if (result != S_OK)
    return result;
  const std::optional<std::string> read = value.AsString();
  if (!read || value.type != reg::ValueType::String)
    return S_FALSE;
  text = *read;
  return S_OK;
}

HRESULT qixClassesRootTarget::DeleteValue(const std::string& path, const std::string& name)
{
  return FromStatusAllowMissing(reg::DeleteValue(kRoot, path, name));
}
