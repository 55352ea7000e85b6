# The port received 5 labels of material 5001, 2 of 5002 (2.7 units) and 3 of 5009, in that order.
materiais=$(grep -a -o '\^FDMaterial: [0-9]*' etiquetas_teste.prn | sed 's/.* //' | tr '\n' ' ')
test "$materiais" = "5001 5001 5001 5001 5001 5002 5002 5009 5009 5009 " ||
    { echo "labels by material: $materiais" >&2; exit 1; }
