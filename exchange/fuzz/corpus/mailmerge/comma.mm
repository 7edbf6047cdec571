,"Smith",12.5,"Rome"
"Jones, A",,
