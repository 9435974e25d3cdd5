// Test support: the policy lines of a response and what its page needs of them. The scripts of a
// page are found here as a browser parses the page, and hashed here with libsodium, apart from
// the program's own hashing.
#pragma once

#include <sodium.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallibox::test {

inline const std::string kReferrerPolicyLine = "Referrer-Policy: same-origin";
// The policy lines of a page without scripts.
inline const std::string kNoScriptPolicyLines =
    "Content-Security-Policy: default-src 'self'; script-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'\r\n" +
    kReferrerPolicyLine + "\r\n";

inline std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "'sha256-…'" of the text as a browser reads it: each CR LF, and each lone CR, as LF.
inline std::string Sha256Source(std::string_view text) {
  std::string normal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      normal += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      normal += '\n';
    }
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(normal.data()), normal.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

// What a page runs: the texts of its inline <SCRIPT> elements, the values of its event handler
// attributes (on…=), and whether any attribute value is a javascript: URL.
struct PageScripts {
  std::vector<std::string> blocks;
  std::vector<std::string> handlers;
  bool javascriptUrl = false;
};

inline PageScripts FindPageScripts(std::string_view page) {
  static const std::string kSpace = " \t\r\n\f";
  const std::string lower = LowerText(page);
  PageScripts found;
  std::size_t at = 0;
  while ((at = page.find('<', at)) != std::string_view::npos) {
    if (page.substr(at, 4) == "<!--") {
      const std::size_t end = page.find("-->", at + 4);
      at = end == std::string_view::npos ? page.size() : end + 3;
      continue;
    }
    std::size_t i = at + 1;
    while (i < page.size() && kSpace.find(page[i]) == std::string::npos && page[i] != '>') ++i;
    const std::string name = lower.substr(at + 1, i - at - 1);
    // The attributes, up to the end of the tag.
    while (i < page.size() && page[i] != '>') {
      if (kSpace.find(page[i]) != std::string::npos || page[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t nameStart = i;
      while (i < page.size() && kSpace.find(page[i]) == std::string::npos && page[i] != '=' &&
             page[i] != '>') {
        ++i;
      }
      const std::string attribute = lower.substr(nameStart, i - nameStart);
      while (i < page.size() && kSpace.find(page[i]) != std::string::npos) ++i;
      if (i >= page.size() || page[i] != '=') continue;
      ++i;
      while (i < page.size() && kSpace.find(page[i]) != std::string::npos) ++i;
      std::string value;
      if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
        const std::size_t end = page.find(page[i], i + 1);
        value = std::string(page.substr(i + 1, end - i - 1));
        i = end == std::string_view::npos ? page.size() : end + 1;
      } else {
        const std::size_t start = i;
        while (i < page.size() && kSpace.find(page[i]) == std::string::npos && page[i] != '>') ++i;
        value = std::string(page.substr(start, i - start));
      }
      if (attribute.size() > 2 && attribute.starts_with("on")) found.handlers.push_back(value);
      const std::string trimmed = LowerText(value.substr(std::min(value.find_first_not_of(kSpace),
                                                                  value.size())));
      if (trimmed.starts_with("javascript:")) found.javascriptUrl = true;
    }
    at = i;
    if (name == "script" && at < page.size()) {
      const std::size_t end = lower.find("</script", at + 1);
      found.blocks.emplace_back(page.substr(at + 1, end - at - 1));
      at = end == std::string::npos ? page.size() : end;
    }
  }
  return found;
}

// The response's policy lines taken out of its header block, and what is wrong with them for its
// page: empty when the Content-Security-Policy lets the page's own scripts and handlers run, by
// their hashes and nothing broader, and the Referrer-Policy is the site's.
struct PolicyCheck {
  std::string output;       // the response without the two lines
  std::string policyLines;  // the two lines, each with its CR LF
  std::string problem;
};

inline PolicyCheck CheckPagePolicy(const std::string& output) {
  PolicyCheck check{output, "", ""};
  const std::size_t headEnd = output.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    check.problem = "no header block";
    return check;
  }
  std::string policy;
  int policies = 0;
  int referrers = 0;
  std::string head;
  std::size_t at = 0;
  while (at < headEnd + 2) {
    const std::size_t end = output.find("\r\n", at) + 2;
    const std::string line = output.substr(at, end - at);
    if (line.starts_with("Content-Security-Policy: ")) {
      policy = line.substr(25, line.size() - 27);
      ++policies;
      check.policyLines += line;
    } else if (line.starts_with("Referrer-Policy:")) {
      referrers += line == kReferrerPolicyLine + "\r\n" ? 1 : 2;
      check.policyLines += line;
    } else {
      head += line;
    }
    at = end;
  }
  check.output = head + output.substr(headEnd + 2);
  if (policies != 1 || referrers != 1) {
    check.problem = "not one Content-Security-Policy and one " + kReferrerPolicyLine + " line";
    return check;
  }

  std::set<std::string> scriptSources;
  const std::size_t directive = policy.find("script-src ");
  if (directive == std::string::npos) {
    check.problem = "no script-src in " + policy;
    return check;
  }
  std::string sources = policy.substr(directive + 11, policy.find(';', directive) - directive - 11);
  for (std::size_t from = 0; from < sources.size();) {
    const std::size_t space = std::min(sources.find(' ', from), sources.size());
    scriptSources.insert(sources.substr(from, space - from));
    from = space + 1;
  }
  const PageScripts page = FindPageScripts(std::string_view(output).substr(headEnd + 4));
  for (const std::string& block : page.blocks) {
    if (!scriptSources.contains(Sha256Source(block))) check.problem += "a script block is not let run; ";
  }
  for (const std::string& handler : page.handlers) {
    if (!scriptSources.contains(Sha256Source(handler))) check.problem += "handler " + handler + " is not let run; ";
  }
  if (!page.handlers.empty() && !scriptSources.contains("'unsafe-hashes'")) {
    check.problem += "handlers without 'unsafe-hashes'; ";
  }
  if (page.blocks.empty() && page.handlers.empty() && sources != "'none'") {
    check.problem += "a page without scripts has script-src " + sources + "; ";
  }
  if (page.javascriptUrl) check.problem += "a javascript: URL; ";
  for (const std::string broad : {"'unsafe-inline'", "'self'", "*", "data:", "http:", "https:"}) {
    if (scriptSources.contains(broad)) check.problem += "script-src holds " + broad + "; ";
  }
  return check;
}

}  // namespace tallibox::test
