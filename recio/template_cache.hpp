// Compiled templates kept by their text, each with its plan: the template lowered into the
// steps one record of it takes, and the short path that lays a record out by a plan.
// Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/output_items.hpp"
#include "recio/template_compiler.hpp"

namespace recio {

// ---- The plan.
//
// A template whose walk up to its closing parenthesis meets only texts, blanks (nX), groups
// and F fields of width 1 to FIELD_MAX (the program's own templates) is unrolled once into
// that sequence of steps; a statement whose items are all reals and no more than its fields
// then lays its record out in a straight loop, editing each field straight into the record
// buffer. Everything else (reuse of the template, other codes, text items, a record that
// does not fit in the room left in the buffer) takes the general walk (template_walk.hpp),
// which the plan follows step for step.

inline constexpr int PLAN_STEPS = 32;
inline constexpr std::int32_t PLAN_WIDTH = 4096;

struct Step {
  enum class Op : std::uint8_t { text, field };
  Op op = Op::text;
  std::int32_t n = 0;  // characters of the text, width of the field
  std::int32_t d = 0;  // the field's decimals
  const std::uint8_t* chars = nullptr;  // the text's characters, inside the compiled bytes
  std::int32_t lead = 0;  // the blanks placed in front of the step (nX met since the last one)
};

struct Plan {
  bool usable = false;
  int steps = 0;
  int fields = 0;
  Step step[PLAN_STEPS];
  // The characters a record holds when the walk stops with k items laid out, before the
  // k-th field (or at the end): blanks pending there are dropped.
  std::int32_t width[PLAN_STEPS + 1] = {};
};

// Unrolls the compiled template into `plan` as the general walk would go through it with every
// item a real; unusable wherever the walk would do anything else.
void lower(const CompiledTemplate& t, Plan& plan);

// Lays the `count` real items out by the plan, straight into the record under construction;
// false, having placed nothing, when the statement is not one the plan takes or its record does
// not fit in the room left in the buffer.
bool write_planned(const Plan& plan, const Item* items, std::size_t count);

// ---- The cache.

// A statement's template: its compiled form, and its plan (nullptr for a template too long to
// be kept).
struct TemplateUse {
  const CompiledTemplate* compiled = nullptr;
  const Plan* plan = nullptr;
};

class TemplateCache {
 public:
  // The compiled form of the template text (`length` bytes, as `compile_template` reads it):
  // the one kept for the same bytes, else compiled now (and kept, with its plan, when short
  // enough). The compiled form depends on the bytes alone, so a template that fails reaches
  // the same error element, with the same report, at every statement. Raises 6700 when there
  // is no memory for it.
  TemplateUse use(const char* format, std::int32_t length);
  // Forgets every template kept.
  void clear();

 private:
  static constexpr std::size_t ENTRIES = 8;
  static constexpr std::size_t KEY_MAX = 128;  // longer templates are compiled at every statement

  struct Entry {
    bool used = false;
    std::size_t length = 0;
    char text[KEY_MAX] = {};
    CompiledTemplate compiled;
    Plan plan;
  };

  Entry entries_[ENTRIES];
  CompiledTemplate own_;  // the compiled form of a template too long to be kept
  std::size_t last_hit_ = 0;
  std::size_t next_slot_ = 0;  // the entry a new template takes, round the cache in turn
};

}  // namespace recio
