# Physical-check labels of the supply screen: the layout checks and the generator jobs they start.
zepra_add_test(NAME supply_conferencia_test GUI
  SOURCES tests/conferencia_test.cpp tests/supply_test_support.cpp tests/supply_test_support.h
  LIBS zepra_supply zepra_schema Qt6::Test)
