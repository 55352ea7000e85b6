impressora_que_falha 2 4 6 7
