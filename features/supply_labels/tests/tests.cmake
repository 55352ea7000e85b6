# Tests of the supply label screen, included from the folder's CMakeLists.txt.
set(_supply_support tests/supply_test_support.cpp tests/supply_test_support.h)
zepra_add_test(NAME supply_screen_test GUI
  SOURCES tests/supply_screen_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
zepra_add_test(NAME supply_previa_test GUI
  SOURCES tests/previa_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
zepra_add_test(NAME supply_monta_sql_test GUI
  SOURCES tests/monta_sql_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema Qt6::Test)
zepra_add_test(NAME supply_impressoras_test GUI
  SOURCES tests/impressoras_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema zepra_print_testkit zepra_printer_emulator Qt6::Test)
zepra_add_test(NAME supply_tsprn_test GUI
  SOURCES tests/tsprn_test.cpp ${_supply_support}
  LIBS zepra_supply zepra_schema zepra_print Qt6::Test)

# The real plug-in loaded by zepra-host, the screen driven by host scripts on a new demo database.
# Each entry: the script's name (tests/scripts/NAME.txt, with its NAME.setup.sh and NAME.check.sh when
# there are), then optionally the port file to check and the file holding the bytes it must hold.
if(ZEPRA_BUILD_TESTS)
  set(_host_scripts
    nota_quantidade_zero:etiquetas_teste.prn
    material_campos:etiquetas_campos.txt
    material_quantidade_dois:etiquetas.prn:material_quantidade_dois.esperado
    data_quantidade_tres:etiquetas.prn:data_quantidade_tres.esperado
    campos_exatos:etiquetas_campos.txt:campos_exatos.esperado
    cancela:etiquetas.txt:cancela.esperado
    mensagens_executa
    nota_compartilhada:etiquetas_nota.prn
    relogio_adiantado
    relogio_aceito
    porta_comando
    conferencia_fisica
    arquivo_execucao:etiquetas.prn:material_quantidade_dois.esperado
    porta_leitor_sai
    porta_parada
    falha_porta_modelo
    falha_cancela_pergunta
    decisoes_comando
    decisoes_mesma
    conferencia_falha
    conferencia_parametro
    nota_nao_encontrada
    esc_durante_execucao
    quantidade_limite
    comando_copia_falha
    sem_dados
    segredos_comando
    mensagens_codigo
    fecha_com_mensagem
    previa_fifo:etiquetas.prn:material_quantidade_dois.esperado)
  set(_scripts_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts)
  foreach(_entry ${_host_scripts})
    string(REPLACE ":" ";" _parts ${_entry})
    list(POP_FRONT _parts _name)
    set(_args)
    if(_parts)
      list(POP_FRONT _parts _port)
      list(APPEND _args ${_port})
    endif()
    if(_parts)
      list(POP_FRONT _parts _expected)
      list(APPEND _args ${_scripts_dir}/${_expected})
    endif()
    add_test(NAME supply_host_${_name}
      COMMAND ${_scripts_dir}/run_host_script.sh ${PROJECT_BINARY_DIR}/bin/zepra-host ${_scripts_dir}/${_name}.txt ${_args})
    set_tests_properties(supply_host_${_name} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/conferencia.cmake)
