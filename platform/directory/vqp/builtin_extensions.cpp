#include "vqp/extensions.h"

namespace kvr::vqp {

const std::vector<ExtensionDefinition>& builtinExtensions() {
  // One line per extension the servers offer: {name, {major, minor, revision}, request,
  // connection closed}.
  static const std::vector<ExtensionDefinition> list = {};
  return list;
}

}  // namespace kvr::vqp
