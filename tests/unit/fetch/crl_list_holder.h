// The revocation-list container a fetch hands back, freed with the holder, and its values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vriqt/vriqt.h"

struct ListHolder {
  crl_List* list = nullptr;
  ListHolder() = default;
  ListHolder(const ListHolder&) = delete;
  ListHolder& operator=(const ListHolder&) = delete;
  ~ListHolder() { VRIQT_FreeCRLList(list); }
  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (const crl_ListNode* n = list ? list->first : nullptr; n != nullptr; n = n->next) {
      EXPECT_EQ(n->position, n->buffer);
      out.emplace_back(reinterpret_cast<const char*>(n->buffer), n->length);
    }
    return out;
  }
};
