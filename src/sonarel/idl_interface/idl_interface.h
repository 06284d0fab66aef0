// The host data-access layer in one include.
#pragma once

#include "exceptions.h"
#include "field_access.h"
#include "keyword_entry.h"
#include "keyword_processor.h"
#include "string_access.h"
#include "upper_case.h"
#include "variable_ref.h"
