# Tests of the supply label screen, included from the folder's CMakeLists.txt.
set(_supply_support tests/supply_test_support.cpp tests/supply_test_support.h)
zepra_add_test(NAME supply_screen_test GUI
  SOURCES tests/supply_screen_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
zepra_add_test(NAME supply_monta_sql_test GUI
  SOURCES tests/monta_sql_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
