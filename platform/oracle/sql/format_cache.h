#pragma once
// Format models are compiled once per distinct text (per thread): a label run formats thousands of
// values with the same few masks.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace oracle::sql {

template <class Model, Model (*Compile)(std::string_view)>
std::shared_ptr<const Model> compiledModel(std::string_view text) {
    thread_local std::unordered_map<std::string, std::shared_ptr<const Model>> cache;
    thread_local std::string key;
    key.assign(text);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto model = std::make_shared<const Model>(Compile(text));  // a bad model raises and is not kept
    if (cache.size() >= 256) cache.clear();
    cache.emplace(key, model);
    return model;
}

}  // namespace oracle::sql
