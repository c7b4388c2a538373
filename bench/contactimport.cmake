if(TARGET phonebook)
  tembrel_add_bench(contactimport LIBS phonebook)
endif()
